// The bytes of a bank as parameters: where each parameter of the song
// language's key table (song/ParameterTable.h) lives for one program's patch
// or in the globals, read and written in place. Reads and writes neither
// allocate nor lock (they run in the plugin's run); a change of a patch's
// number of modulation entries moves bytes and is built into a new bank.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "song/ParameterTable.h"
#include "tools/lv2/InstrumentBank.h"

namespace instrument {

// Programs the bank's patch map holds (its offset table ends where the first patch starts).
int programCount(const InstrumentBank& bank);

// The parameter's byte for the program, or -1 when the bank has none there
// (no such program, or a modulation slot past the patch's count).
int readParameter(const InstrumentBank& bank, int program, const song::Parameter& parameter);

// Writes the byte in place (image and, for a global, the globals the engine
// reads). false when the byte does not exist; the slot count is never written
// here (see resizedBank). The write is atomic, so a worker copying the image
// meanwhile reads whole bytes.
bool writeParameter(InstrumentBank& bank, int program, const song::Parameter& parameter,
                    uint8_t value);

// A copy of the bank whose patch for the program has count modulation entries:
// entries past the old count are added with no effect (amount 64), entries
// past the new count dropped, every later patch's offset moved. Null with a
// one-line error when the program has no patch.
std::unique_ptr<InstrumentBank> resizedBank(const InstrumentBank& bank, int program, int count,
                                            std::string& error);

}  // namespace instrument
