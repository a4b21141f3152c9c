// Song source text for events that came from elsewhere (a MIDI take): the
// song block's tempo records, the globals, patches and speech blocks copied
// as they stand from another song's source, then the events of each channel
// in time order, one bar after another, with bar.beat+ticks times. A run of
// identical notes at a fixed distance becomes one "from ... until ... every"
// line, so a take stays readable and editable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "song/SongSource.h"

namespace song {

// The time of tick as the song source writes it, "bar.beat" or
// "bar.beat+ticks" counted from 1.1. Bars follow the signature of each tempo
// record from its tick on (4/4 before the first); a record that falls inside
// a bar starts a new one.
std::string songTime(uint32_t tick, const std::vector<GlobalRecordSource>& records,
                     uint32_t ticksPerBeat);

struct SongTextInput {
    const SongSource* events = nullptr;   // tempo records, last tick, channel events and names
    const SongSource* patches = nullptr;  // the song that lends patches, globals and speech
    std::string patchesText;              // its source text
    std::string comment;                  // lines for the top of the file, without '#'
};

// The song the text compiles to: the patches' song (globals, patches,
// speech) with the events' tempo records, clock, last tick and channels.
SongSource compiledTarget(const SongSource& events, const SongSource& patches);

// The text. When the text would not compile back to exactly these events
// (notes of one key ending together in an order no line order gives), it
// says so in warning.
std::string songText(const SongTextInput& input, std::string& warning);

}  // namespace song
