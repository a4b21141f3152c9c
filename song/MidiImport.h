// A Standard MIDI File (as a DAW exports a take) into the song's tempo
// records and channel events: MIDI channel n drives synth channel n.
//
// What the import keeps: every event at its own tick, for the song takes the
// file's division as its ticks per beat (unless asked to rescale; then it
// rounds to the nearest tick and counts the events that moved); the take's
// length (its last event or end of track, whichever is later); tempo and
// time-signature events as tempo records; several tracks on one channel
// merged; overlapping notes of one key as they come.
//
// What it changes: a note-on with velocity 0 is a note-off; a note shorter
// than a tick keeps one tick; the sustain pedal (controller 64) is applied:
// a note released while the pedal is down ends when the pedal comes up (or
// when its key is struck again), as a DAW's "apply sustain" does; program
// changes can be mapped onto the bank's programs; all notes off (123) and
// all sound off (120) end the notes they end on the synth. What the synth cannot use
// (other controllers, key and channel pressure, note-offs with no note
// sounding, channels without notes) is skipped and counted, one line per kind.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "song/MidiFile.h"
#include "song/SongSource.h"
#include "synth/Patch.h"

namespace song {

constexpr int kMidiPrograms = synth::kMaxPrograms;

// FROM=TO pairs: program FROM of the file plays program TO of the bank.
struct ProgramMap {
    std::array<uint8_t, kMidiPrograms> to{};
    ProgramMap() {
        for (int p = 0; p < kMidiPrograms; ++p) to[p] = static_cast<uint8_t>(p);
    }
};

// "FROM=TO,FROM=TO,..." with programs 0..127. false with a one-line reason.
bool parseProgramMap(const std::string& text, ProgramMap& map, std::string& error);

struct MidiImportOptions {
    uint32_t ticksPerBeat = 0;  // 0: the file's own division, so no event moves
    ProgramMap programs;
    // The bank the take will play with; when given, every program a channel
    // asks for that has no patch there is reported once.
    const synth::PatchMap* bank = nullptr;
};

struct MidiImport {
    // ticksPerBeat, lastTick (the take's end), tempo records, and the
    // channels' events and names (from track names); no patches or globals.
    SongSource song;
    uint32_t movedEvents = 0;          // events whose tick the rescaling rounded
    double largestMove = 0.0;          // the most one of them moved, in the file's ticks
    std::vector<std::string> skipped;  // one line per kind of skipped event: count and channels
    std::vector<std::string> changed;  // what the import changed: notes lengthened, silent programs
    // When the take cannot be stored in a song, or has no notes: one line naming the event
    // (track, tick and byte offset in the file). The rest is then incomplete.
    std::string error;
};

MidiImport importMidi(const MidiFile& midi, const MidiImportOptions& options);
// Rescaled to ticksPerBeat.
MidiImport importMidi(const MidiFile& midi, uint32_t ticksPerBeat);

// A song image that plays the MIDI file with bank's patches, globals and
// speech texts (bank is a song image), at the take's own division, ending
// where the take ends. false with a one-line reason when the take cannot be
// stored.
bool midiSongImage(const MidiFile& midi, std::span<const uint8_t> bank, std::vector<uint8_t>& image,
                   MidiImport& imported, std::string& error, const ProgramMap& programs = {});

}  // namespace song
