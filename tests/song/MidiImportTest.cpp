// MIDI files built here, byte by byte, against the events the song gets:
// divisions 96, 128, 480 and 960, format 0 and 1, running status,
// zero-velocity note-offs, overlapping notes of one key, tempo and signature
// changes, a track with only meta events, and what the synth cannot use.
// Then the song text written for the events compiles back to exactly them.
#include "song/MidiImport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "song/MidiFile.h"
#include "song/SongParser.h"
#include "song/SongText.h"
#include "song/SongWriter.h"
#include "tests/song/MidiBytes.h"

namespace song {
namespace {

using test::MidiBytes;
using test::midiFileBytes;

// Builds MIDI files in memory with MidiBytes and midiFileBytes, reads each with readMidiFile,
// imports it at kSongTicksPerBeat, and checks the global records, the notes of one channel, the
// moved count and the skip lines against the table from cases(). A file tick t lands at t × 128 /
// division, so 48 at division 96 becomes 64. Each imported song is then turned into song text by
// textFor, parsed and compiled, and that image must equal the one compiled from the imported
// events directly. Other tests cover a run folded into one line, a track name becoming a channel
// name, a fixture read from disk, takes refused for having no notes, and songTime's bar and beat
// labels.
constexpr uint32_t kSongTicksPerBeat = 128;

// One note event as the test compares it: the song tick, the key and the velocity. The defaulted
// == lets whole vectors compare element by element, so the order of events matters as well as
// their values.
struct Note {
    uint32_t tick;
    uint8_t key;
    uint8_t velocity;  // 0: note-off
    bool operator==(const Note&) const = default;
};

// One global record as the test compares it: the tick, the tempo in microseconds per beat, and the
// signature as numerator and denominator. A file with a tempo but no signature still expects 4/4
// here.
struct Record {
    uint32_t tick;
    uint32_t tempo;
    uint8_t numerator;
    uint8_t denominator;
    bool operator==(const Record&) const = default;
};

// One row of the table. Notes are checked only on channel, and the test requires every other
// channel to have none. moved is compared with movedEvents, and skipped with the import's skip
// lines in order. Both default to nothing, so only rows that move or skip events set them.
struct Case {
    const char* name;
    std::vector<uint8_t> file;
    std::vector<Record> records;
    int channel;  // the channel whose notes are checked
    std::vector<Note> notes;
    uint32_t moved = 0;
    std::vector<std::string> skipped = {};
};

// Keeps the channel's notes in the order the import stored them, so the rows also check the order
// of note-offs that share a tick.
std::vector<Note> notesOf(const ChannelSource& channel) {
    std::vector<Note> notes;
    for (const EventSource& e : channel.notes) notes.push_back({e.tick, e.a, e.b});
    return notes;
}

// Drops the other fields of each record, so rows compare only the tick, the tempo and the
// signature.
std::vector<Record> recordsOf(const SongSource& song) {
    std::vector<Record> records;
    for (const GlobalRecordSource& r : song.globalRecords) {
        records.push_back({r.tick, r.microsecondsPerBeat, r.numerator, r.denominator});
    }
    return records;
}

std::vector<Case> cases() {
    std::vector<Case> rows;
    // Division 96: the note-ons at 48 and 96 land at 64 and 128, and the offs at 144 and 192 land
    // at 192 and 256. The rows after the first status byte rely on running status, and each
    // note-on at velocity 0 is stored as a velocity-0 note.
    rows.push_back({"format 0, division 96, running status, zero-velocity note-offs",
                    midiFileBytes(0, 96,
                                  {MidiBytes()
                                       .at(0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20})  // 500000
                                       .at(0, {0x90, 60, 100})
                                       .at(48, {64, 90})
                                       .at(48, {60, 0})
                                       .at(48, {64, 0})
                                       .endOfTrack()
                                       .bytes()}),
                    {{0, 500000, 4, 4}},
                    0,
                    {{0, 60, 100}, {64, 64, 90}, {128, 60, 0}, {192, 64, 0}}});
    // A tempo-only record, then a signature change inside a bar: the change
    // falls in the bar it cuts short (1.3) and starts bar 2 at its tick.
    rows.push_back({"division 480, a signature change inside a bar after a tempo-only record",
                    midiFileBytes(1, 480,
                                  {MidiBytes()
                                       .at(0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20})    // 500000
                                       .at(0, {0xFF, 0x58, 4, 4, 2, 24, 8})         // 4/4
                                       .at(480, {0xFF, 0x51, 3, 0x09, 0x27, 0xC0})  // 600000
                                       .at(480, {0xFF, 0x58, 4, 3, 2, 24, 8})       // 3/4
                                       .endOfTrack()
                                       .bytes(),
                                   MidiBytes()
                                       .at(960, {0x91, 60, 100})
                                       .at(480, {0x81, 60, 0})
                                       .at(960, {0x91, 62, 90})
                                       .at(480, {0x81, 62, 0})
                                       .endOfTrack()
                                       .bytes()}),
                    {{0, 500000, 4, 4}, {128, 600000, 4, 4}, {256, 600000, 3, 4}},
                    1,
                    {{256, 60, 100}, {384, 60, 0}, {640, 62, 90}, {768, 62, 0}}});
    // Division 480, so the file's 1440 is 384 and 2880 is 768. The second track holds only meta
    // events and gives the song nothing. The two note tracks both use channel 2, and their events
    // interleave by tick: 57 turns on at 240 → 64 and off at 960 → 256, while 50 ends at 480 →
    // 128. The last track states no status byte after its first event.
    rows.push_back(
        {"format 1, division 480, tempo and signature changes, a meta-only track, two tracks "
         "merged on one channel",
         midiFileBytes(1, 480,
                       {MidiBytes()
                            .at(0, {0xFF, 0x51, 3, 0x06, 0x1A, 0x80})     // 400000
                            .at(0, {0xFF, 0x58, 4, 3, 2, 24, 8})          // 3/4
                            .at(1440, {0xFF, 0x51, 3, 0x09, 0x27, 0xC0})  // 600000
                            .at(1440, {0xFF, 0x58, 4, 6, 3, 24, 8})       // 6/8
                            .endOfTrack()
                            .bytes(),
                        MidiBytes()
                            .at(0, {0xFF, 0x03, 7, 'm', 'a', 'r', 'k', 'e', 'r', 's'})
                            .at(960, {0xFF, 0x01, 5, 'v', 'e', 'r', 's', 'e'})
                            .endOfTrack()
                            .bytes(),
                        MidiBytes()
                            .at(0, {0xC2, 3})
                            .at(0, {0x92, 50, 70})
                            .at(480, {0x82, 50, 0})
                            .endOfTrack()
                            .bytes(),
                        MidiBytes().at(240, {0x92, 57, 71}).at(720, {57, 0}).endOfTrack().bytes()}),
         {{0, 400000, 3, 4}, {384, 600000, 3, 4}, {768, 600000, 6, 8}},
         2,
         {{0, 50, 70}, {64, 57, 71}, {128, 50, 0}, {256, 57, 0}},
         0,
         {}});
    // Division 128, so ticks pass through unchanged. Key 60 is struck again before it is released,
    // and the two note-offs follow. All four events stay as they are, with none merged or dropped.
    // The file has no tempo or signature, so there are no records.
    rows.push_back({"division 128, overlapping notes of one key",
                    midiFileBytes(0, 128,
                                  {MidiBytes()
                                       .at(0, {0x95, 60, 100})
                                       .at(64, {60, 80})
                                       .at(64, {0x85, 60, 0})
                                       .at(64, {60, 0})
                                       .endOfTrack()
                                       .bytes()}),
                    {},
                    5,
                    {{0, 60, 100}, {64, 60, 80}, {128, 60, 0}, {192, 60, 0}}});
    // 320 × 128 / 960 = 42.67 rounds to 43, and 640 gives 85.33, which rounds to 85. Those two
    // ticks are the moved events. 960 and 1920 fall exactly on 128 and 256. The last event is a
    // note-on at velocity 0, which ends key 62.
    rows.push_back({"division 960, thirds of a beat rounded to the nearest tick",
                    midiFileBytes(0, 960,
                                  {MidiBytes()
                                       .at(320, {0x91, 60, 100})
                                       .at(320, {0x81, 60, 0})
                                       .at(320, {0x91, 62, 100})
                                       .at(960, {0x91, 62, 0})
                                       .endOfTrack()
                                       .bytes()}),
                    {},
                    1,
                    {{43, 60, 100}, {85, 60, 0}, {128, 62, 100}, {256, 62, 0}},
                    2});
    // The pedal (64) goes down and up before the note ends: it changes nothing.
    rows.push_back(
        {"what the synth cannot use is skipped and reported once per kind",
         midiFileBytes(0, 96,
                       {MidiBytes()
                            .at(0, {0xB0, 64, 127})
                            .at(0, {0xB0, 7, 90})
                            .at(0, {0x90, 60, 100})
                            .at(10, {0xD0, 30})
                            .at(10, {0x80, 61, 0})
                            .at(10, {0xB0, 64, 0})
                            .at(0, {0xC9, 4})
                            .at(66, {0x80, 60, 0})
                            .endOfTrack()
                            .bytes()}),
         {},
         0,
         {{0, 60, 100}, {128, 60, 0}},
         2,
         {"skipped 1 event: channel pressure on channel 0",
          "skipped 1 event: note-off with no note sounding on channel 0",
          "skipped 1 event: program, controller or bend on channel 9 (a channel without notes "
          "keeps nothing in the song)"}});
    // Division 128: the chord is struck at 0, 2 and 4, and all three notes are released at 128 in
    // the file's order 67, 63, 60. The expected order shows that the import keeps this order
    // rather than sorting it.
    rows.push_back(
        {"a strummed chord whose note-offs come in reverse order on one tick",
         midiFileBytes(0, 128,
                       {MidiBytes()
                            .at(0, {0x96, 60, 90})
                            .at(2, {63, 90})
                            .at(2, {67, 90})
                            .at(124, {67, 0})
                            .at(0, {63, 0})
                            .at(0, {60, 0})
                            .endOfTrack()
                            .bytes()}),
         {},
         6,
         {{0, 60, 90}, {2, 63, 90}, {4, 67, 90}, {128, 67, 0}, {128, 63, 0}, {128, 60, 0}}});
    // All notes off (123) is a note-off for every sounding key, which the
    // pedal still holds; all sound off (120) ends every note, pedalled or not.
    rows.push_back({"all notes off and all sound off end the notes they should",
                    midiFileBytes(0, 128,
                                  {MidiBytes()
                                       .at(0, {0x94, 60, 100})
                                       .at(0, {64, 100})
                                       .at(64, {0xB4, 123, 0})
                                       .at(64, {0x94, 67, 90})
                                       .at(0, {0xB4, 64, 127})
                                       .at(64, {0xB4, 123, 0})
                                       .at(64, {0x94, 72, 80})
                                       .at(64, {0xB4, 120, 0})
                                       .endOfTrack()
                                       .bytes()}),
                    {},
                    4,
                    {{0, 60, 100},
                     {0, 64, 100},
                     {64, 60, 0},
                     {64, 64, 0},
                     {128, 67, 90},
                     {256, 72, 80},
                     {320, 72, 0},
                     {320, 67, 0}}});
    // Eight strikes of key 48 on channel 3. Each note lasts 64 ticks and is followed by a 64-tick
    // rest.
    MidiBytes run;
    // The first note-on has a delta of 0. Every later one comes 64 after the previous note-off, so
    // the notes start every 128 ticks, one beat at division 128.
    for (int i = 0; i < 8; ++i) run.at(i == 0 ? 0 : 64, {0x93, 48, 100}).at(64, {0x93, 48, 0});
    std::vector<Note> runNotes;
    // The expected events: note i sounds at 128 × i and ends 64 ticks later, giving 16 events up
    // to 960.
    for (uint32_t i = 0; i < 8; ++i) {
        runNotes.push_back({128 * i, 48, 100});
        runNotes.push_back({128 * i + 64, 48, 0});
    }
    rows.push_back({"a run of notes, as a sequencer repeats them",
                    midiFileBytes(0, 128, {run.bytes()}),
                    {},
                    3,
                    runNotes});
    // The run row has to stay last, because RunsOfNotesBecomeOneLine takes it with back().
    return rows;
}

// The text songText writes for the events, with one patch to name.
std::string textFor(const SongSource& events) {
    // Parses a one-patch song so the text has a patch to refer to. The checks use EXPECT rather
    // than ASSERT because gtest allows ASSERT only in functions returning void.
    SongSource patches;
    std::string error;
    const std::string patchesText = "patch lead program 0\n    polyphony 4\n";
    EXPECT_TRUE(parseSongSource(patchesText, "patches", patches, error)) << error;
    SongTextInput input;
    input.events = &events;
    input.patches = &patches;
    input.patchesText = patchesText;
    std::string warning;
    const std::string text = songText(input, warning);
    // Any warning from songText fails the row, so every case must turn into song text without one.
    EXPECT_EQ(warning, "");
    return text;
}

// For each row, checks the import first and then the round trip through song text.
TEST(MidiImport, FilesBuiltByteByByteGiveTheirEvents) {
    for (const Case& row : cases()) {
        SCOPED_TRACE(row.name);
        song::MidiFile midi;
        std::string error;
        // The file must read without error. An import check against a failed read would say
        // nothing.
        ASSERT_TRUE(song::readMidiFile(row.file, midi, error)) << error;
        MidiImport imported = importMidi(midi, kSongTicksPerBeat);
        EXPECT_EQ(recordsOf(imported.song), row.records);
        EXPECT_EQ(notesOf(imported.song.channels[row.channel]), row.notes);
        EXPECT_EQ(imported.movedEvents, row.moved);
        EXPECT_EQ(imported.skipped, row.skipped);
        // Only the row's channel may have notes. Events on any other channel, such as the program
        // change on channel 9, must leave that channel's notes empty.
        for (int c = 0; c < kChannels; ++c) {
            if (c == row.channel) continue;
            EXPECT_TRUE(imported.song.channels[c].notes.empty()) << c;
        }

        const std::string text = textFor(imported.song);
        SongSource parsed;
        // The error and the whole text are printed together, so a parse failure shows the line at
        // fault.
        ASSERT_TRUE(parseSongSource(text, "imported", parsed, error)) << error << "\n" << text;
        std::vector<uint8_t> fromText;
        std::vector<uint8_t> direct;
        ASSERT_TRUE(writeSongImage(parsed, fromText, error)) << error;
        // Starts from the parsed source so the patches and everything else come from the text.
        // Only the records and channels are replaced with the imported ones. The two images can
        // then differ only through how the text encoded the events.
        SongSource expected = parsed;
        expected.globalRecords = imported.song.globalRecords;
        for (int c = 0; c < kChannels; ++c) expected.channels[c] = imported.song.channels[c];
        ASSERT_TRUE(writeSongImage(expected, direct, error)) << error;
        // Equal images mean the text compiles back to exactly the imported records and notes.
        EXPECT_EQ(fromText, direct) << text;
    }
}

TEST(MidiImport, RunsOfNotesBecomeOneLine) {
    // Takes the last row of cases(), the run of eight notes of key 48.
    const Case row = cases().back();
    song::MidiFile midi;
    std::string error;
    ASSERT_TRUE(song::readMidiFile(row.file, midi, error)) << error;
    const std::string text = textFor(importMidi(midi, kSongTicksPerBeat).song);
    // With no signature the song counts 4/4 at 128 ticks per beat. The eight one-beat notes
    // therefore fill bars 1 and 2, and the run stops at 3.1.
    EXPECT_NE(text.find("\n    from 1.1 until 3.1 every 1 beat note 48 for 64 ticks\n"),
              std::string::npos)
        << text;
}

TEST(MidiImport, TrackNamesNameTheirChannels) {
    // A single track with the name "lead orgn" and one note on channel 7 (status 0x97). The track
    // has no end-of-track event, and it must still read.
    const std::vector<uint8_t> bytes =
        midiFileBytes(1, 96,
                      {MidiBytes()
                           .at(0, {0xFF, 0x03, 9, 'l', 'e', 'a', 'd', ' ', 'o', 'r', 'g', 'n'})
                           .at(0, {0x97, 60, 1})
                           .at(96, {0x87, 60, 0})
                           .bytes()});
    song::MidiFile midi;
    std::string error;
    ASSERT_TRUE(song::readMidiFile(bytes, midi, error)) << error;
    // The space in the track name comes out as a hyphen in the channel name.
    EXPECT_EQ(importMidi(midi, kSongTicksPerBeat).song.channels[7].name, "lead-orgn");
}

// Reads the whole file as raw bytes. The binary mode keeps the bytes as the file stores them.
std::vector<uint8_t> readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file made by another program: abc2midi (Debian's abcmidi) wrote
// fixtures/abc2midi-take.mid from abc2midi-take.abc, two voices at 480 ticks
// per quarter, chords struck a few ticks apart and released together in
// reverse order. It imports without loss beyond the rounding to 128 ticks.
TEST(MidiImport, AFileFromAbc2midiImportsAndCompilesBackExactly) {
    const std::vector<uint8_t> bytes =
        readBytes(TARSK_SOURCE_DIR "/tests/music/fixtures/abc2midi-take.mid");
    song::MidiFile midi;
    std::string error;
    ASSERT_TRUE(song::readMidiFile(bytes, midi, error)) << error;
    EXPECT_EQ(midi.format, 1);
    EXPECT_EQ(midi.division, 480);
    const MidiImport imported = importMidi(midi, kSongTicksPerBeat);
    // 76 events do not fall on whole ticks when rescaled from 480 to 128 per beat, and all of them
    // are moved.
    EXPECT_EQ(imported.movedEvents, 76u);
    EXPECT_TRUE(imported.skipped.empty());
    ASSERT_EQ(imported.song.globalRecords.size(), 1u);
    EXPECT_EQ(imported.song.globalRecords[0].microsecondsPerBeat, 600000u);  // 100 per minute
    // Channel 1 has 76 events, 38 notes, while channel 0 has 36. Channel 0 holds one program
    // change.
    EXPECT_EQ(imported.song.channels[0].notes.size(), 72u);  // 36 notes, each on and off
    EXPECT_EQ(imported.song.channels[1].notes.size(), 76u);
    EXPECT_EQ(imported.song.channels[0].programs.size(), 1u);

    const std::string text = textFor(imported.song);  // no warning: the orders are kept
    SongSource parsed;
    ASSERT_TRUE(parseSongSource(text, "imported", parsed, error)) << error;
    std::vector<uint8_t> fromText;
    std::vector<uint8_t> direct;
    ASSERT_TRUE(writeSongImage(parsed, fromText, error)) << error;
    SongSource expected = parsed;
    // Unlike the first test, the global records here stay as parsed, and only the channels are
    // replaced with the imported ones.
    for (int c = 0; c < kChannels; ++c) expected.channels[c] = imported.song.channels[c];
    ASSERT_TRUE(writeSongImage(expected, direct, error)) << error;
    EXPECT_EQ(fromText, direct) << text;
}

// Bars follow each record's signature from its tick; a record inside a bar
// starts a new bar.
// A take with nothing to play is refused in one line that says why.
TEST(MidiImport, ATakeWithNoNotesIsRefusedSayingWhy) {
    // The file of each row must read without error, and the import must then refuse it with
    // exactly this line.
    struct Row {
        const char* name;
        std::vector<uint8_t> file;
        std::string error;
    };
    // Three reasons for refusal: no tracks at all, tracks with only meta events or nothing, and
    // channel events that are none of them notes.
    const Row rows[] = {
        {"no tracks", midiFileBytes(1, 96, {}),
         "the take has no notes to play: the file has no tracks"},
        {"a tempo only",
         midiFileBytes(1, 96,
                       {MidiBytes().at(0, {0xFF, 0x51, 3, 0x07, 0xA1, 0x20}).endOfTrack().bytes(),
                        MidiBytes().endOfTrack().bytes()}),
         "the take has no notes to play: 2 tracks hold no channel events (only tempo, names and "
         "other meta events)"},
        {"programs and controllers",
         midiFileBytes(0, 96,
                       {MidiBytes().at(0, {0xC0, 3}).at(0, {0xB0, 7, 100}).endOfTrack().bytes()}),
         "the take has no notes to play: none of its 2 channel events is a note"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        song::MidiFile midi;
        std::string error;
        ASSERT_TRUE(song::readMidiFile(row.file, midi, error)) << error;
        // Default options are used here. The refusal depends only on which events the file holds.
        EXPECT_EQ(importMidi(midi, MidiImportOptions{}).error, row.error);
    }
}

// At 128 ticks per beat a 4/4 bar is 512 ticks and a 3/4 bar is 384. Tick 1023 is 127 past beat 4
// at 896, so it reads 2.4+127. The 3/4 record at 1024 starts bar 3, so bar 4 starts at 1408 and
// 1664 is 4.3. The 6/8 record at 1792 starts bar 5 and bar 6 begins at 2176. There, 64 ticks in
// reads as 6.1+64, not as a new beat.
TEST(SongTime, WalksTheSignatureRecords) {
    const std::vector<GlobalRecordSource> records = {
        {0, 500000, 4, 4, 8, 0}, {1024, 500000, 3, 4, 8, 0}, {1792, 500000, 6, 8, 8, 0}};
    struct Row {
        uint32_t tick;
        const char* time;
    };
    const Row rows[] = {{0, "1.1"},    {5, "1.1+5"},  {512, "2.1"},    {1023, "2.4+127"},
                        {1024, "3.1"}, {1408, "4.1"}, {1664, "4.3"},   {1791, "4.3+127"},
                        {1792, "5.1"}, {2176, "6.1"}, {2240, "6.1+64"}};
    for (const Row& row : rows) EXPECT_EQ(songTime(row.tick, records, 128), row.time) << row.tick;
    // With no records the song counts 4/4, so 640 = 512 + 128 is the second beat of bar 2.
    EXPECT_EQ(songTime(640, {}, 128), "2.2");
    // A 3/4 record on the second beat of bar 2 starts bar 3 there.
    const std::vector<GlobalRecordSource> midBar = {{0, 500000, 4, 4, 8, 0},
                                                    {640, 500000, 3, 4, 8, 0}};
    // Tick 600 is 88 past bar 2's start at 512. The 3/4 record at 640 makes 640 the start of bar
    // 3, and 384 later, at 1024, bar 4 begins.
    EXPECT_EQ(songTime(600, midBar, 128), "2.1+88");
    EXPECT_EQ(songTime(640, midBar, 128), "3.1");
    EXPECT_EQ(songTime(1024, midBar, 128), "4.1");
}

}  // namespace
}  // namespace song
