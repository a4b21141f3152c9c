// MidiFile: a Standard MIDI File in memory, and its reader and writer.
//
// The reader takes format 0 and 1 files whose division counts ticks per
// quarter note (SMPTE time divisions are refused), follows running status,
// keeps channel messages and meta events with their absolute ticks, and
// skips system-exclusive events and chunks it does not know. The header's
// track count must match the track chunks the file holds, both ways. Every length
// and offset it reads is checked against the end of the file: a malformed
// file gives one line that names the byte offset where reading stopped.
//
// The writer writes the tracks as given (events in tick order), with running
// status and an end-of-track event at each track's last tick or its endTick,
// whichever is later; the reader keeps where that event stood.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace song {

constexpr uint8_t kMidiNoteOff = 0x80;
constexpr uint8_t kMidiNoteOn = 0x90;
constexpr uint8_t kMidiPolyPressure = 0xA0;
constexpr uint8_t kMidiController = 0xB0;
constexpr uint8_t kMidiProgram = 0xC0;
constexpr uint8_t kMidiChannelPressure = 0xD0;
constexpr uint8_t kMidiPitchBend = 0xE0;
constexpr uint8_t kMidiMeta = 0xFF;

constexpr uint8_t kMetaText = 0x01;
constexpr uint8_t kMetaTrackName = 0x03;
constexpr uint8_t kMetaEndOfTrack = 0x2F;
constexpr uint8_t kMetaTempo = 0x51;
constexpr uint8_t kMetaTimeSignature = 0x58;

// The largest absolute tick a track may reach: far beyond any piece of music
// at any division, and small enough that tick arithmetic never overflows.
constexpr uint32_t kMaxMidiTick = 0x0FFFFFFF;

struct MidiEvent {
    uint32_t tick = 0;    // absolute, in the file's division
    uint8_t status = 0;   // channel message 0x80..0xEF, or kMidiMeta
    uint8_t data1 = 0;    // channel messages: first data byte; meta: the meta type
    uint8_t data2 = 0;    // second data byte (0 for one-byte messages)
    std::string payload;  // meta events: their bytes
    uint32_t offset = 0;  // where the event starts in the file that was read

    uint8_t kind() const { return status & 0xF0; }
    uint8_t channel() const { return status & 0x0F; }
};

struct MidiTrack {
    std::vector<MidiEvent> events;
    // Where the track ends (its end-of-track event), at or after its last
    // event: a take's tail. The writer ends the track at the later of the two.
    uint32_t endTick = 0;
    uint32_t offset = 0;  // where the track's chunk starts in the file that was read
};

struct MidiFile {
    uint16_t format = 1;
    uint16_t division = 480;  // ticks per quarter note
    std::vector<MidiTrack> tracks;
};

// Reads a file's bytes. On failure returns false with one line in error:
// "byte N: what happened".
bool readMidiFile(std::span<const uint8_t> bytes, MidiFile& file, std::string& error);

// The bytes of the file. Each track's events must be in tick order.
std::vector<uint8_t> writeMidiFile(const MidiFile& file);

// Meta event helpers: a tempo in microseconds per quarter note (1..0xFFFFFF),
// a time signature (denominator a power of two), a text of some type.
MidiEvent midiTempo(uint32_t tick, uint32_t microsecondsPerQuarter);
MidiEvent midiTimeSignature(uint32_t tick, uint8_t numerator, uint8_t denominator,
                            uint8_t thirtySecondsPerQuarter);
MidiEvent midiText(uint32_t tick, uint8_t type, const std::string& text);
MidiEvent midiMessage(uint32_t tick, uint8_t status, uint8_t data1, uint8_t data2 = 0);

// Reading a tempo or time-signature event the reader accepted.
uint32_t midiTempoValue(const MidiEvent& event);

// Data bytes a channel message of this status carries (1 or 2).
int midiDataBytes(uint8_t status);

}  // namespace song
