/*
 * Gives each entry of the parameter table, plus the program parameter, a URID, and finds the entry
 * for an incoming property. It also keeps a set of marked parameters and writes each one as a
 * patch:Set message. init must run first, because it sizes every vector the other methods index.
 * mark, markAll and markChanged add marks. flush turns marks into messages and clears them,
 * stopping when the forge buffer runs short so the rest wait for a later call.
 */
#include "tools/lv2/Lv2Parameters.h"

#include <lv2/patch/patch.h>

#include <algorithm>
#include <optional>
#include <string>

#include "tools/lv2/BankEdit.h"
#include "tools/lv2/TarskUris.h"

namespace instrument {

namespace {

// Room one patch:Set takes in the sequence: event header, object, two properties.
constexpr uint32_t kSetMessageBytes = 96;

}  // namespace

void Lv2Parameters::init(LV2_URID_Map* map) {
    table_ = &song::parameterTable();
    const std::string base = std::string(kTarskUri) + "#";
    for (const song::Parameter& p : *table_) {
        urids_.push_back(map->map(map->handle, (base + p.name).c_str()));
    }
    // The program URID goes last, so its index equals the table size, which is what programIndex()
    // returns.
    urids_.push_back(map->map(map->handle, kTarskProgramUri));
    for (size_t i = 0; i < urids_.size(); ++i) byUrid_.emplace_back(urids_[i], static_cast<int>(i));
    // Sorting the pairs by URID lets find use a binary search.
    std::sort(byUrid_.begin(), byUrid_.end());
    marked_.assign(urids_.size(), 0);
    clamped_.assign(urids_.size(), 0);
    numbers_.map(map);
    patchSet_ = map->map(map->handle, LV2_PATCH__Set);
    patchProperty_ = map->map(map->handle, LV2_PATCH__property);
    patchValue_ = map->map(map->handle, LV2_PATCH__value);
}

int Lv2Parameters::find(LV2_URID property) const {
    const auto it =
        std::lower_bound(byUrid_.begin(), byUrid_.end(), std::pair<LV2_URID, int>{property, -1});
    return it != byUrid_.end() && it->first == property ? it->second : -1;
}

bool Lv2Parameters::number(const LV2_Atom* value, double& out) const {
    const std::optional<double> read = atomNumber(value, numbers_);
    if (!read) return false;
    out = *read;
    // Only NaN compares unequal to itself, so a NaN read counts as no number.
    return out == out;  // NaN is no number
}

void Lv2Parameters::mark(int index) {
    // Indices out of range, such as find's -1, and parameters already marked change nothing, so
    // markedCount_ counts each mark once.
    if (index < 0 || index >= static_cast<int>(marked_.size()) || marked_[index]) return;
    marked_[index] = 1;
    ++markedCount_;
}

void Lv2Parameters::markAll() {
    for (size_t i = 0; i < marked_.size(); ++i) mark(static_cast<int>(i));
}

void Lv2Parameters::markChanged(const InstrumentBank& before, const InstrumentBank& after,
                                int program) {
    // The loop covers only the table, so the program index is never marked here.
    for (size_t i = 0; i < table_->size(); ++i) {
        if (readParameter(before, program, (*table_)[i]) !=
            readParameter(after, program, (*table_)[i])) {
            mark(static_cast<int>(i));
        }
    }
}

bool Lv2Parameters::firstClamp(int index) {
    if (clamped_[index]) return false;
    clamped_[index] = 1;
    return true;
}

void Lv2Parameters::flush(LV2_Atom_Forge& forge, int64_t frame, const InstrumentBank& bank,
                          int program) {
    // Leaving once markedCount_ reaches 0 skips scanning the rest of the marks.
    for (size_t i = 0; i < marked_.size() && markedCount_ > 0; ++i) {
        if (!marked_[i]) continue;
        const bool isProgram = static_cast<int>(i) == programIndex();
        const int value = isProgram ? program : readParameter(bank, program, (*table_)[i]);
        // A negative value sends nothing but still clears the mark.
        if (value >= 0) {
            // Returning here leaves this mark and the ones after it in place for the next flush.
            if (forge.offset + kSetMessageBytes > forge.size) return;  // the rest next block
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time(&forge, frame);
            lv2_atom_forge_object(&forge, &object, 0, patchSet_);
            lv2_atom_forge_key(&forge, patchProperty_);
            lv2_atom_forge_urid(&forge, urids_[i]);
            lv2_atom_forge_key(&forge, patchValue_);
            lv2_atom_forge_int(&forge, value);
            lv2_atom_forge_pop(&forge, &object);
        }
        marked_[i] = 0;
        --markedCount_;
    }
}

}  // namespace instrument
