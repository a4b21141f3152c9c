// Takes as musicians have them, made by programs that are not ours (csvmidi
// and abc2midi; tests/music/fixtures/takes/make-takes.sh remakes them): each
// imports at its own division with nothing lost, and what cannot be stored
// is one line naming the event.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "song/MidiFile.h"
#include "song/MidiImport.h"
#include "song/SongCompile.h"
#include "song/SongImage.h"
#include "song/WholeFile.h"
#include "tests/song/MidiBytes.h"

namespace song {
namespace {

// Reads takes from the fixtures directory, along with a few files built with MidiBytes, imports
// them with MidiImportOptions, and checks the song, the moved count and the changed, skipped and
// error lines that the import gives. With default options the song keeps the file's own division,
// so ticks compare directly with the file's MIDI events. showBank compiles the show's song once
// and lends its patch map and image to the tests that check programs against a bank. The
// track-count test stops at readMidiFile and never imports. Note is the compared triple of tick,
// key and velocity, where 0 means a note-off.
struct Note {
    uint32_t tick;
    uint8_t key;
    uint8_t velocity;  // 0: note-off
    bool operator==(const Note&) const = default;
};

// Reads a fixture's raw bytes by its path under the fixtures directory. A file that cannot be
// opened gives no bytes, and readMidiFile then reports it.
std::vector<uint8_t> fixture(const std::string& name) {
    std::ifstream in(TARSK_SOURCE_DIR "/tests/music/fixtures/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// EXPECT rather than ASSERT lets it return a value. A failed read yields an empty MidiFile, and
// the test goes on to fail its own checks.
MidiFile readFixture(const std::string& name) {
    MidiFile midi;
    std::string error;
    EXPECT_TRUE(readMidiFile(fixture(name), midi, error)) << name << ": " << error;
    return midi;
}

// The notes as the song stores them: by tick, a note-off before a note-on.
std::vector<Note> notesOf(const ChannelSource& channel) {
    std::vector<Note> notes;
    for (const EventSource& e : channel.notes) notes.push_back({e.tick, e.a, e.b});
    std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        return (a.velocity == 0) > (b.velocity == 0);
    });
    return notes;
}

// The show's song, compiled: its bank has programs 0 to 4.
struct ShowBank {
    std::vector<uint8_t> image;
    SongLayout layout;
    // Wraps the layout's patch map pointer and size, as the bank given to importMidi.
    synth::PatchMap map() const { return {layout.patchMap, layout.patchMapSize}; }
};

// Compiles the show's song once, in a function-local static, and shares it across every test that
// calls this. Failures are reported as EXPECTs inside the first test that calls it.
const ShowBank& showBank() {
    static const ShowBank bank = [] {
        ShowBank b;
        std::string text;
        EXPECT_EQ(readWholeFile(TARSK_SOURCE_DIR "/music/song/show.song", text), FileRead::ok);
        SongSource song;
        std::string error;
        EXPECT_TRUE(compileSong(text, "show.song", song, b.image, error)) << error;
        SongParseError parseError;
        EXPECT_TRUE(parseSongImage(b.image, b.layout, parseError)) << parseError.message;
        return b;
    }();
    return bank;
}

// With default options each take keeps its file's division, so no event is moved and every end of
// track and note tick stays as written.
TEST(MidiTakes, EveryEventKeepsItsTickAtTheFilesDivision) {
    struct Case {
        const char* file;
        uint32_t division;
        uint32_t lastTick;  // the take's end of track
        size_t noteEvents;  // on all channels
    };
    const Case cases[] = {
        {"takes/exact-50.mid", 50, 312, 16},
        {"takes/hits-192.mid", 192, 1536, 32},
        {"takes/programs.mid", 480, 3866, 44},
        {"abc2midi-take.mid", 480, 15386, 148},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const MidiFile midi = readFixture(c.file);
        const MidiImport imported = importMidi(midi, MidiImportOptions{});
        EXPECT_EQ(imported.error, "");
        EXPECT_EQ(imported.song.ticksPerBeat, c.division);
        EXPECT_EQ(imported.movedEvents, 0u);
        EXPECT_EQ(imported.song.lastTick, c.lastTick);
        size_t notes = 0;
        for (const ChannelSource& channel : imported.song.channels) notes += channel.notes.size();
        EXPECT_EQ(notes, c.noteEvents);
        // Every note-on of the file is in the song at its own tick.
        std::vector<std::pair<uint32_t, int>> fileOns;
        std::vector<std::pair<uint32_t, int>> songOns;
        for (const MidiTrack& track : midi.tracks) {
            for (const MidiEvent& e : track.events) {
                if (e.kind() == kMidiNoteOn && e.data2 > 0) fileOns.push_back({e.tick, e.data1});
            }
        }
        for (const ChannelSource& channel : imported.song.channels) {
            for (const EventSource& e : channel.notes) {
                if (e.b > 0) songOns.push_back({e.tick, e.a});
            }
        }
        std::sort(fileOns.begin(), fileOns.end());
        std::sort(songOns.begin(), songOns.end());
        EXPECT_EQ(songOns, fileOns);
    }
}

// One-tick drum hits at 192 per quarter, four of them no longer than their
// tick: none is lost, at the file's division or rescaled to 128.
TEST(MidiTakes, NotesShorterThanATickKeepOneTick) {
    // 192 ticks per beat. At 128 a tick is 1.5 of the file's ticks, so more hits shrink below one
    // tick, 16 rather than 4.
    const MidiFile midi = readFixture("takes/hits-192.mid");
    struct Case {
        uint32_t ticksPerBeat;
        uint32_t moved;
        std::vector<std::string> changed;
    };
    const Case cases[] = {
        {0, 0, {"4 notes shorter than a tick at 192 ticks per beat keep one tick (channel 9)"}},
        {128, 32, {"16 notes shorter than a tick at 128 ticks per beat keep one tick (channel 9)"}},
    };
    // ticksPerBeat 0 keeps the file's division. The first row expects the same 192 as a row with
    // it written out would.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticksPerBeat);
        MidiImportOptions options;
        options.ticksPerBeat = c.ticksPerBeat;
        const MidiImport imported = importMidi(midi, options);
        EXPECT_EQ(imported.movedEvents, c.moved);
        EXPECT_EQ(imported.changed, c.changed);
        EXPECT_TRUE(imported.skipped.empty());
        const std::vector<Note> notes = notesOf(imported.song.channels[9]);
        ASSERT_EQ(notes.size(), 32u);
        // After notesOf's sort each hit is an on followed by its off exactly one tick later. This
        // holds at either division.
        for (size_t i = 0; i < notes.size(); i += 2) {
            EXPECT_GT(notes[i].velocity, 0) << i;
            EXPECT_EQ(notes[i + 1].velocity, 0) << i;
            EXPECT_EQ(notes[i + 1].tick, notes[i].tick + 1) << i;
        }
    }
}

// Controller 64 as a DAW's "apply sustain": a note released under the pedal
// ends when the pedal comes up, when its key is struck again, or at the
// take's end.
TEST(MidiTakes, TheSustainPedalLengthensTheNotesItHolds) {
    // Division 96. Key 60 released under the pedal ends at 192, when the pedal comes up. The
    // strike at 340 ends the held 60 on that same tick, and the last note runs to the take's end
    // at 600.
    const MidiImport imported = importMidi(readFixture("takes/pedal-96.mid"), MidiImportOptions{});
    EXPECT_TRUE(imported.skipped.empty());
    const std::vector<Note> expected = {
        {0, 60, 100},   {48, 64, 100}, {192, 60, 0},   {192, 64, 0}, {200, 67, 100}, {250, 67, 0},
        {300, 60, 100}, {340, 60, 0},  {340, 60, 100}, {500, 60, 0}, {520, 72, 100}, {600, 72, 0},
    };
    EXPECT_EQ(notesOf(imported.song.channels[0]), expected);
    // The pedal is applied to the note lengths and leaves nothing in the channel's first
    // controller list.
    EXPECT_TRUE(imported.song.channels[0].controllers[0].empty());
    const std::vector<std::string> said = {
        "the sustain pedal (controller 64) is applied: 5 notes held past their note-offs "
        "(channel 0)"};
    EXPECT_EQ(imported.changed, said);
}

TEST(MidiTakes, ProgramsTheBankLacksAreSaidOnceAndMappable) {
    const MidiFile midi = readFixture("takes/programs.mid");
    const synth::PatchMap bank = showBank().map();
    struct Case {
        const char* map;
        std::vector<std::string> changed;
    };
    // The bank holds programs 0 to 4. Each channel asking for a program outside that range gets
    // one line. A mapping removes the line only when it lands inside the bank, and 20=9 still
    // names both 20 and 9.
    const Case cases[] = {
        {"",
         {"channel 0 asks for program 20; the bank has programs 0\u20134: that channel is silent",
          "channel 1 asks for program 68; the bank has programs 0\u20134: that channel is "
          "silent"}},
        {"20=3,68=2", {}},
        // The file's own numbers, with what they were mapped to.
        {"20=9",
         {"channel 0 asks for program 20, mapped to 9; the bank has programs 0\u20134: that "
          "channel is silent",
          "channel 1 asks for program 68; the bank has programs 0\u20134: that channel is "
          "silent"}},
        {"20=3",
         {"channel 1 asks for program 68; the bank has programs 0\u20134: that channel "
          "is silent"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        MidiImportOptions options;
        options.bank = &bank;
        std::string error;
        if (*c.map != '\0') {
            ASSERT_TRUE(parseProgramMap(c.map, options.programs, error)) << error;
        }
        const MidiImport imported = importMidi(midi, options);
        EXPECT_EQ(imported.changed, c.changed);
    }
    ProgramMap map;
    std::string error;
    // Each string lacks a side, goes past 127, is not a number, or has an empty pair. All of them
    // are refused with the same usage text.
    for (const char* bad : {"20", "20=", "=3", "128=1", "1=128", "a=b", "1=2,,3=4", "-1=2"}) {
        EXPECT_FALSE(parseProgramMap(bad, map, error)) << bad;
        EXPECT_NE(error.find("--program-map wants FROM=TO"), std::string::npos) << error;
    }
    // A program mapped twice is refused with both pairs, however the second is written.
    EXPECT_FALSE(parseProgramMap("40=1,2=3,040=2", map, error));
    EXPECT_EQ(error, "--program-map maps program 40 twice: \"40=1\" and \"040=2\"");
}

// The show's bank as a whole song: a take that asks for programs 19, 20, 68,
// 97 and 102 makes an image the player takes (no patch bytes read as offsets).
TEST(MidiTakes, ATakeAskingForGeneralMidiProgramsMakesAPlayableImage) {
    test::MidiBytes track;
    int channel = 0;
    // Channels 0 to 4 each get one of the five programs, a note at 0, and its note-off at 96.
    for (int program : {19, 20, 68, 97, 102}) {
        track.at(0, {0xC0 | channel, program}).at(0, {0x90 | channel, 60, 100});
        track.at(96, {0x80 | channel, 60, 0});
        ++channel;
    }
    MidiFile midi;
    std::string error;
    ASSERT_TRUE(readMidiFile(test::midiFileBytes(0, 96, {track.endOfTrack().bytes()}), midi, error))
        << error;
    std::vector<uint8_t> image;
    MidiImport imported;
    // Builds the whole song image against the show's bank. All five programs lie outside the
    // bank's 0 to 4, and the five changed lines match that.
    ASSERT_TRUE(midiSongImage(midi, showBank().image, image, imported, error)) << error;
    EXPECT_EQ(imported.changed.size(), 5u);
}

TEST(MidiTakes, SkippedEventsAreOneLinePerKind) {
    // Each kind of skipped event is counted over all channels and said once. The per-channel
    // counts are listed inside the line.
    const MidiImport imported = importMidi(readFixture("takes/skips-16.mid"), MidiImportOptions{});
    const std::vector<std::string> expected = {
        "skipped 16 events: channel pressure on channels 0\u201315 (1 each)",
        "skipped 40 events: controllers 10, 91, 93 (the synth follows 1 to 7) on channels 0 (3), "
        "1 (2), 2 (3), 3 (2), 4 (3), 5 (2), 6 (3), 7 (2), 8 (3), 9 (2), 10 (3), 11 (2), 12 (3), "
        "13 (2), 14 (3), 15 (2)",
    };
    EXPECT_EQ(imported.skipped, expected);
}

// What a song cannot hold names the MIDI event: track, tick and byte.
TEST(MidiTakes, WhatASongCannotHoldNamesTheEvent) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::string error;
    };
    // Each error names the track, the tick and the byte offset of the event. The second row's
    // signature bytes give a denominator of 2^3 = 8, and the third row's delta of 2^24 is one more
    // than 24 bits hold.
    const Case cases[] = {
        {"tempo slower than the sequencer plays", fixture("takes/slow-tempo.mid"),
         "track 1, tick 96 (byte 30): a tempo of 16777215 microseconds per beat; the synth's "
         "sequencer plays 1 to 9739154"},
        {"a bar shorter than a quarter",
         test::midiFileBytes(0, 96,
                             {test::MidiBytes()
                                  .at(0, {0x90, 60, 100})
                                  .at(96, {0xFF, 0x58, 4, 1, 3, 24, 8})
                                  .at(0, {0x80, 60, 0})
                                  .endOfTrack()
                                  .bytes()}),
         "track 1, tick 96 (byte 27): a time signature of 1/8 has no whole quarter note per bar, "
         "which the song's bar counter needs"},
        {"a silence longer than 24 bits of ticks",
         test::midiFileBytes(0, 96,
                             {test::MidiBytes()
                                  .at(0, {0x90, 60, 100})
                                  .at(0x1000000, {0x80, 60, 0})
                                  .endOfTrack()
                                  .bytes()}),
         "track 1, tick 16777216 (byte 30): 16777216 ticks after the previous note on its channel, "
         "more than the song's 24-bit gaps hold; shorten the silence or export at a smaller "
         "division"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MidiFile midi;
        std::string error;
        ASSERT_TRUE(readMidiFile(c.file, midi, error)) << error;
        EXPECT_EQ(importMidi(midi, MidiImportOptions{}).error, c.error);
    }
}

// The header's track count must match the chunks, both ways.
TEST(MidiTakes, ATrackCountThatDisagreesWithTheFileIsRefused) {
    // One track with a note-on and an end of track. The same track is used twice to build a
    // two-track file.
    const std::vector<uint8_t> two = test::MidiBytes().at(0, {0x90, 60, 1}).endOfTrack().bytes();
    std::vector<uint8_t> fewer = test::midiFileBytes(1, 96, {two, two});
    // Byte 11 is the low byte of the header's 16-bit track count at bytes 10 to 11. The file then
    // claims 3 tracks but holds 2.
    fewer[11] = 3;  // the header says 3 tracks
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::string error;
    };
    // In both cases readMidiFile fails before any import. With too few chunks the reader looks for
    // a third chunk header where the file ends.
    const Case cases[] = {
        {"csvmidi: the header says 1, the file holds 3", fixture("takes/tracks-more.mid"),
         "byte 33: the header announces 1 track, the file holds 3; fix the header's count (bytes "
         "10-11)"},
        {"the header says 3, the file holds 2", fewer,
         "byte 46: the file is cut short in a chunk header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MidiFile midi;
        std::string error;
        EXPECT_FALSE(readMidiFile(c.file, midi, error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace song
