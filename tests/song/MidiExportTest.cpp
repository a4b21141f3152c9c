// The MIDI export against the song player's clock: a host that reads the
// file's tempo map puts every event in the control step the player sends it
// in, events of one tick come in the player's order, held notes end after
// the tail, and the import reads the song's own records and end back.
#include "song/MidiExport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "song/MidiFile.h"
#include "song/MidiImport.h"
#include "song/SequencerClock.h"

namespace song {
namespace {

constexpr uint32_t kRate = 44100;
constexpr uint64_t kStep = 128;  // the engine's control step at 44.1 kHz

// The written file as a host reads it: channel messages with the frame the
// file's tempo map gives each (nearest frame at 44.1 kHz), tracks merged in
// time, one tick's events in track order.
struct HostEvent {
    uint32_t tick;
    uint64_t frame;
    MidiEvent event;
};

std::vector<HostEvent> hostEvents(const MidiFile& written) {
    MidiFile midi;
    std::string error;
    EXPECT_TRUE(readMidiFile(writeMidiFile(written), midi, error)) << error;
    std::map<uint32_t, uint32_t> tempos;
    std::vector<HostEvent> events;
    for (const MidiTrack& track : midi.tracks) {
        for (const MidiEvent& e : track.events) {
            if (e.status == kMidiMeta && e.data1 == kMetaTempo) tempos[e.tick] = midiTempoValue(e);
            if (e.status != kMidiMeta) events.push_back({e.tick, 0, e});
        }
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const HostEvent& a, const HostEvent& b) { return a.tick < b.tick; });
    for (HostEvent& h : events) {
        double time = 0.0;
        uint32_t from = 0;
        uint32_t tempo = 500000;
        for (const auto& [at, value] : tempos) {
            if (at >= h.tick) break;
            time += static_cast<double>(at - from) * tempo / midi.division;
            from = at;
            tempo = value;
        }
        time += static_cast<double>(h.tick - from) * tempo / midi.division;
        h.frame = static_cast<uint64_t>(std::llround(time * kRate / 1e6));
    }
    return events;
}

uint64_t stepOf(uint64_t frame) {
    return (frame + kStep - 1) / kStep;
}

// A song of many short notes on three channels under three tempos, the
// player's drift against the nominal tempo growing with every event.
SongSource busySong() {
    SongSource song;
    song.globalRecords = {
        {0, 371519, 4, 4, 8, 0}, {6000, 250000, 3, 4, 8, 0}, {14000, 612345, 7, 8, 8, 0}};
    std::mt19937 random(7);
    std::uniform_int_distribution<uint32_t> gap(1, 9);
    for (int c : {0, 4, 11}) {
        ChannelSource& channel = song.channels[c];
        channel.programs.push_back({0, static_cast<uint8_t>(c % 5), 0, 0});
        for (uint32_t tick = 0; tick < 20000;) {
            const auto key = static_cast<uint8_t>(40 + tick % 40);
            channel.notes.push_back({tick, key, 100, 0});
            tick += gap(random);
            channel.notes.push_back({tick, key, 0, 0});
        }
        channel.controllers[6].push_back({5000, 90, 0, 0});
    }
    song.lastTick = 20100;
    return song;
}

TEST(MidiExportTest, AHostPutsEveryEventInThePlayersControlStep) {
    const SongSource song = busySong();
    MidiFile midi;
    std::string error;
    ASSERT_TRUE(songToMidi(song, "busy", midi, error)) << error;

    // The player's frame for every tick at which it sends something.
    std::vector<uint32_t> ticks;
    std::vector<TempoAt> records;
    for (const GlobalRecordSource& r : song.globalRecords) {
        ticks.push_back(r.tick);
        records.push_back({r.tick, r.microsecondsPerBeat});
    }
    for (const ChannelSource& channel : song.channels) {
        for (const EventSource& e : channel.notes) ticks.push_back(e.tick);
        for (const EventSource& e : channel.programs) ticks.push_back(e.tick);
        for (const auto& list : channel.controllers) {
            for (const EventSource& e : list) ticks.push_back(e.tick);
        }
    }
    std::sort(ticks.begin(), ticks.end());
    ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
    const std::vector<uint64_t> frames = playerFrames(song.ticksPerBeat, records, ticks, kRate);
    std::map<uint32_t, uint64_t> playerFrame;
    for (size_t i = 0; i < ticks.size(); ++i) playerFrame[ticks[i]] = frames[i];

    size_t checked = 0;
    size_t nominalMisses = 0;
    for (const HostEvent& h : hostEvents(midi)) {
        if (h.tick > song.lastTick) continue;  // the closing note-offs
        ASSERT_EQ(stepOf(h.frame), stepOf(playerFrame.at(h.tick)))
            << "tick " << h.tick << ": host frame " << h.frame << ", player frame "
            << playerFrame.at(h.tick);
        ++checked;
        // At the nominal tempo the same event may fall elsewhere.
        const double nominal =
            static_cast<double>(songLengthFrames(song.ticksPerBeat, records, h.tick, kRate));
        if (stepOf(static_cast<uint64_t>(std::llround(nominal))) !=
            stepOf(playerFrame.at(h.tick))) {
            ++nominalMisses;
        }
    }
    EXPECT_GT(checked, 10000u);

    EXPECT_GT(nominalMisses, 0u) << "the song does not drift: the test shows nothing";
}

TEST(MidiExportTest, EventsOfOneTickComeInThePlayersOrder) {
    SongSource song;
    ChannelSource& channel = song.channels[2];
    channel.programs = {{10, 1, 0, 0}, {10, 3, 0, 0}};
    channel.controllers[0] = {{10, 20, 0, 0}, {10, 21, 0, 0}};
    channel.controllers[6] = {{10, 100, 0, 0}};
    channel.bends = {{10, 0, 64, 0}};
    channel.notes = {{10, 60, 90, 0}, {10, 64, 80, 0}, {20, 60, 0, 0}, {20, 64, 0, 0}};
    song.lastTick = 20;
    MidiFile midi;
    std::string error;
    ASSERT_TRUE(songToMidi(song, "order", midi, error)) << error;
    std::vector<std::vector<int>> got;
    for (const HostEvent& h : hostEvents(midi)) {
        if (h.tick == 10) got.push_back({h.event.status, h.event.data1, h.event.data2});
    }
    // A pass sends one record of each list and every note; the second
    // program and controller records come in the next pass.
    const std::vector<std::vector<int>> expected = {{0xC2, 1, 0},  {0xB2, 1, 20},  {0xB2, 7, 100},
                                                    {0xE2, 0, 64}, {0x92, 60, 90}, {0x92, 64, 80},
                                                    {0xC2, 3, 0},  {0xB2, 1, 21}};
    EXPECT_EQ(got, expected);
}

TEST(MidiExportTest, HeldNotesEndAfterTheTailAndTheImportKeepsThemHeld) {
    SongSource song;
    song.globalRecords = {{0, 400000, 3, 4, 8, 0}, {512, 300000, 6, 8, 12, 0}};
    ChannelSource& channel = song.channels[5];
    channel.notes = {{0, 60, 100, 0}, {0, 60, 90, 0}, {128, 60, 0, 0}, {256, 67, 70, 0}};
    song.lastTick = 1024;
    MidiFile midi;
    std::string error;
    ASSERT_TRUE(songToMidi(song, "held", midi, error)) << error;

    // The end: the song's length and its tail, in the file's own time.
    std::vector<TempoAt> records = {{0, 400000}, {512, 300000}};
    const uint64_t rendered = songLengthFrames(song.ticksPerBeat, records, song.lastTick, kRate) +
                              static_cast<uint64_t>(kSongTailSeconds * kRate);
    std::vector<HostEvent> closing;
    for (const HostEvent& h : hostEvents(midi)) {
        if (h.tick > song.lastTick) closing.push_back(h);
    }
    ASSERT_EQ(closing.size(), 2u);  // one of the two 60s, and the 67
    for (const HostEvent& h : closing) {
        EXPECT_EQ(h.event.kind(), kMidiNoteOff);
        EXPECT_GE(h.frame, rendered);
    }
    for (const MidiTrack& track : midi.tracks) EXPECT_GE(track.endTick, closing[0].tick);

    // Read back, the song is the song: its records, its last tick, its notes.
    MidiFile read;
    ASSERT_TRUE(readMidiFile(writeMidiFile(midi), read, error)) << error;
    const MidiImport imported = importMidi(read, song.ticksPerBeat);
    EXPECT_EQ(imported.song.lastTick, song.lastTick);
    ASSERT_EQ(imported.song.globalRecords.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const GlobalRecordSource& a = imported.song.globalRecords[i];
        const GlobalRecordSource& b = song.globalRecords[i];
        EXPECT_EQ(a.tick, b.tick);
        EXPECT_EQ(a.microsecondsPerBeat, b.microsecondsPerBeat);
        EXPECT_EQ(a.numerator, b.numerator);
        EXPECT_EQ(a.denominator, b.denominator);
        EXPECT_EQ(a.unused, b.unused);
    }
    const std::vector<EventSource>& notes = imported.song.channels[5].notes;
    ASSERT_EQ(notes.size(), channel.notes.size());
    for (size_t i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(notes[i].tick, channel.notes[i].tick);
        EXPECT_EQ(notes[i].a, channel.notes[i].a);
        EXPECT_EQ(notes[i].b, channel.notes[i].b);
    }
}

}  // namespace
}  // namespace song
