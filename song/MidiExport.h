// A song out to a Standard MIDI File, for a sequencer or a DAW: format 1, the
// song's ticks per beat as the division, a first track with the song's name
// and its tempo records as tempo and time-signature events, then one track
// per channel that plays, named after the channel's role, with its programs,
// controllers, bends and notes at their exact ticks, MIDI channel n for
// synth channel n.
#pragma once

#include <string>

#include "song/MidiFile.h"
#include "song/SongSource.h"

namespace song {

// false with a one-line reason when the song holds what a MIDI file cannot
// (a division or tempo out of range, a denominator that is not a power of two).
bool songToMidi(const SongSource& song, const std::string& songName, MidiFile& midi,
                std::string& error);

}  // namespace song
