// Saving the instrument's bank as song text (done by the worker): the bank's
// own source with just the edited values rewritten when it came from a song
// source, fresh song text otherwise. Written to a temporary file beside the
// target and renamed over it, so a failed save leaves the old file whole.
#pragma once

#include <string>

#include "tools/lv2/InstrumentBank.h"

namespace instrument {

// Writes the bank to path. false with a one-line error; on success note says
// why fresh text was written where an edited source was expected (or is empty).
bool saveBank(const InstrumentBank& bank, const std::string& path, std::string& note);

// What a session keeps of a bank from song source: the source with the edits
// made since written into it (the source itself when there are none). Empty
// when the bank has no source or its edits cannot be written into it; the
// image's bytes are the thing to keep then.
std::string sessionSource(const InstrumentBank& bank);

}  // namespace instrument
