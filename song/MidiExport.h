// A song out to a Standard MIDI File, for a sequencer or a DAW: format 1, the
// song's ticks per beat as the division, a first track with the song's name
// and its tempo map, then one track per channel that plays, named after the
// channel's role, with its programs, controllers, bends and notes at their
// exact ticks, MIDI channel n for synth channel n.
//
// Played as the show: the tempo map is the one the song player actually
// plays at 44.1 kHz (its integer arithmetic runs slightly ahead of the
// records' nominal tempo), fitted so that a host places every event within
// the same 128-frame control step as the player; the song's own records are
// kept beside it as Tarsk records, which the import reads back. Events of one
// tick keep the order the player sends them in. A song with the exact clock
// (a take) is played where a host places its events: its tempo map is its own
// records, and the Tarsk records keep the clock. Notes still held at the end
// are released after the song's tail (the show lets them ring), where the
// tracks end.
#pragma once

#include <cstdint>
#include <string>

#include "song/MidiFile.h"
#include "song/SongSource.h"

namespace song {

// false with a one-line reason when the song holds what a MIDI file cannot
// (a division or tempo out of range, a denominator that is not a power of two).
bool songToMidi(const SongSource& song, const std::string& songName, MidiFile& midi,
                std::string& error);

// Tarsk records: sequencer-specific meta events of the export's tempo track.
constexpr uint8_t kMetaSequencerSpecific = 0x7F;
// A song tempo record as the song has it.
MidiEvent midiTarskRecord(const GlobalRecordSource& record);
// The song's last tick.
MidiEvent midiTarskEnd(uint32_t lastTick);
// Where the export releases the notes the song leaves held.
MidiEvent midiTarskRelease(uint32_t tick);
// Reading them back: false for any other event.
bool readTarskRecord(const MidiEvent& event, GlobalRecordSource& record);
bool isTarskEnd(const MidiEvent& event);
bool isTarskRelease(const MidiEvent& event);

}  // namespace song
