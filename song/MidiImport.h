// A Standard MIDI File (as a DAW exports a take) into the song's tempo
// records and channel events: MIDI channel n drives synth channel n. Any
// division is rescaled to the song's ticks per beat (exact when it divides,
// otherwise rounded to the nearest tick); several tracks on one channel are
// merged; a note-on with velocity 0 is a note-off; overlapping notes of one
// key are kept as they come. Tempo and time-signature events become tempo
// records. What the synth cannot use (controllers other than 1 to 7, key and
// channel pressure, note-offs with no note sounding, notes that rescaling
// leaves without length, channels without notes) is skipped and counted.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "song/MidiFile.h"
#include "song/SongSource.h"

namespace song {

struct MidiImport {
    // ticksPerBeat, lastTick (the last event's tick), tempo records, and the
    // channels' events and names (from track names); no patches or globals.
    SongSource song;
    uint32_t movedEvents = 0;          // events whose tick the rescaling rounded
    std::vector<std::string> skipped;  // one line per kind of skipped event, with its count
};

MidiImport importMidi(const MidiFile& midi, uint32_t ticksPerBeat);

// A song image that plays the MIDI file with bank's patches, globals and
// speech texts (bank is a song image), ending at the take's last event.
// false with a one-line reason when the take cannot be stored.
bool midiSongImage(const MidiFile& midi, std::span<const uint8_t> bank,
                   std::vector<uint8_t>& image, MidiImport& imported, std::string& error);

}  // namespace song
