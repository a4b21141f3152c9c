#include "song/MidiExport.h"

#include <algorithm>

namespace song {

namespace {

constexpr uint32_t kMaxDivision = 0x7FFF;
constexpr uint32_t kMaxMidiTempo = 0xFFFFFF;
constexpr uint8_t kMaxDenominator = 128;

bool powerOfTwo(uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

// At one tick the sequencer sends a channel's program first, then its
// controllers, its bend and its notes; the track keeps that order.
void addChannel(const ChannelSource& channel, int number, MidiTrack& track) {
    const auto status = [number](uint8_t kind) { return static_cast<uint8_t>(kind | number); };
    std::vector<MidiEvent> events;
    for (const EventSource& e : channel.programs) {
        events.push_back(midiMessage(e.tick, status(kMidiProgram), e.a));
    }
    for (int k = 0; k < kControllers; ++k) {
        for (const EventSource& e : channel.controllers[k]) {
            events.push_back(
                midiMessage(e.tick, status(kMidiController), static_cast<uint8_t>(k + 1), e.a));
        }
    }
    for (const EventSource& e : channel.bends) {
        events.push_back(midiMessage(e.tick, status(kMidiPitchBend), e.a, e.b));
    }
    for (const EventSource& e : channel.notes) {
        events.push_back(
            midiMessage(e.tick, status(e.b == 0 ? kMidiNoteOff : kMidiNoteOn), e.a, e.b));
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; });
    track.events.insert(track.events.end(), events.begin(), events.end());
}

}  // namespace

bool songToMidi(const SongSource& song, const std::string& songName, MidiFile& midi,
                std::string& error) {
    if (song.ticksPerBeat == 0 || song.ticksPerBeat > kMaxDivision) {
        error = std::to_string(song.ticksPerBeat) +
                " ticks per beat do not fit a MIDI file's division (1 to 32767)";
        return false;
    }
    midi = MidiFile{};
    midi.format = 1;
    midi.division = static_cast<uint16_t>(song.ticksPerBeat);

    MidiTrack tempo;
    tempo.events.push_back(midiText(0, kMetaTrackName, songName));
    tempo.events.push_back(midiText(
        0, kMetaText,
        "Tarsk song " + songName + ", " + std::to_string(song.ticksPerBeat) + " ticks per beat"));
    std::vector<GlobalRecordSource> records = song.globalRecords;
    std::stable_sort(
        records.begin(), records.end(),
        [](const GlobalRecordSource& a, const GlobalRecordSource& b) { return a.tick < b.tick; });
    for (const GlobalRecordSource& record : records) {
        if (record.microsecondsPerBeat == 0 || record.microsecondsPerBeat > kMaxMidiTempo) {
            error = "a tempo of " + std::to_string(record.microsecondsPerBeat) +
                    " microseconds per beat does not fit a MIDI file (1 to 16777215)";
            return false;
        }
        if (!powerOfTwo(record.denominator) || record.denominator > kMaxDenominator) {
            error = "a time signature of " + std::to_string(record.numerator) + "/" +
                    std::to_string(record.denominator) +
                    " has no MIDI form: the denominator must be a power of two up to 128";
            return false;
        }
        tempo.events.push_back(midiTempo(record.tick, record.microsecondsPerBeat));
        tempo.events.push_back(
            midiTimeSignature(record.tick, record.numerator, record.denominator, record.unused));
    }
    tempo.endTick = song.lastTick;  // where the song ends, so an import ends there too
    midi.tracks.push_back(std::move(tempo));

    for (int c = 0; c < kChannels; ++c) {
        const ChannelSource& channel = song.channels[c];
        if (channel.notes.empty()) continue;  // the image keeps nothing else for it
        MidiTrack track;
        track.events.push_back(
            midiText(0, kMetaTrackName,
                     channel.name.empty() ? "channel " + std::to_string(c) : channel.name));
        addChannel(channel, c, track);
        midi.tracks.push_back(std::move(track));
    }
    return true;
}

}  // namespace song
