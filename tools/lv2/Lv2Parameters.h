// The instrument's parameters as LV2 patch messages: the URID of every entry
// of the song language's key table (and of the program parameter), numbers
// read from any numeric atom, and the notify output's patch:Set messages for
// the parameters marked as changed, written as far as the host's buffer holds
// and the rest in the next block. Set up in instantiate; nothing after that
// allocates or locks.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <vector>

#include "song/ParameterTable.h"
#include "tools/lv2/AtomNumber.h"
#include "tools/lv2/InstrumentBank.h"

namespace instrument {

class Lv2Parameters {
  public:
    // Maps every URI; allocates.
    void init(LV2_URID_Map* map);

    // Index in song::parameterTable(), programIndex(), or -1 for a property that is none of them.
    int find(LV2_URID property) const;
    int programIndex() const { return static_cast<int>(table_->size()); }
    const song::Parameter& parameter(int index) const { return (*table_)[index]; }

    // An atom:Int, Long, Float or Double as a number; false for anything else.
    bool number(const LV2_Atom* value, double& out) const;

    void mark(int index);
    void markAll();
    // Every parameter whose value differs between the banks for the program.
    void markChanged(const InstrumentBank& before, const InstrumentBank& after, int program);
    // Once per parameter: true the first time it is asked for.
    bool firstClamp(int index);

    // patch:Set of each marked parameter with the bank's value for the
    // program, appended at the frame to the sequence the forge writes.
    void flush(LV2_Atom_Forge& forge, int64_t frame, const InstrumentBank& bank, int program);

  private:
    const std::vector<song::Parameter>* table_ = nullptr;
    std::vector<LV2_URID> urids_;  // by index, the program last
    std::vector<std::pair<LV2_URID, int>> byUrid_;
    std::vector<uint8_t> marked_;
    std::vector<uint8_t> clamped_;
    uint32_t markedCount_ = 0;
    NumberUris numbers_;
    LV2_URID patchSet_ = 0;
    LV2_URID patchProperty_ = 0;
    LV2_URID patchValue_ = 0;
};

}  // namespace instrument
