// The Standard MIDI File reader and writer: what a file says comes back as
// events with absolute ticks; every malformed file is refused with one line
// naming the byte where reading stopped.
#include "song/MidiFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/song/MidiBytes.h"

namespace song {
namespace {

using test::MidiBytes;
using test::midiFileBytes;

// A track as the bytes a sequencer writes: running status, a note-on of
// velocity 0 as the note-off, a system-exclusive message to skip.
std::vector<uint8_t> runningStatusTrack() {
    // Absolute ticks this track yields: note-ons at 0 and 96, the velocity-0 note at 192, then 192
    // + 0x200 = 704 for the 0x81 note-off and the program change, and 714 for the running-status
    // program change; 0x200 takes a two-byte delta.
    return MidiBytes()
        .at(0, {0xFF, 0x03, 4, 'l', 'e', 'a', 'd'})
        .at(0, {0xF0, 3, 0x7E, 0x7F, 0xF7})
        .at(0, {0x91, 60, 100})
        .at(96, {64, 90})  // running status: another note-on
        .at(96, {60, 0})   // and its velocity-0 note-off
        .at(0x200, {0x81, 64, 40})
        .at(0, {0xC1, 5})
        .at(10, {7})  // running status with one data byte
        .endOfTrack()
        .bytes();
}

TEST(MidiFile, ReadsRunningStatusMetaAndAbsoluteTicks) {
    MidiFile file;
    std::string error;
    ASSERT_TRUE(readMidiFile(midiFileBytes(0, 96, {runningStatusTrack()}), file, error)) << error;
    EXPECT_EQ(file.format, 0);
    EXPECT_EQ(file.division, 96);
    ASSERT_EQ(file.tracks.size(), 1u);
    const std::vector<MidiEvent>& events = file.tracks[0].events;
    ASSERT_EQ(events.size(), 7u);  // the sysex and the end of track leave no event
    EXPECT_EQ(events[0].status, kMidiMeta);
    EXPECT_EQ(events[0].data1, kMetaTrackName);
    EXPECT_EQ(events[0].payload, "lead");
    struct Expected {
        uint32_t tick;
        uint8_t status, data1, data2;
    };
    // Running status repeats the status before it, so 64, 90 reads as 0x91; the velocity-0 note-on
    // stays 0x91 with data2 0 rather than becoming 0x81, and a one-data-byte program change leaves
    // data2 at 0.
    const Expected expected[] = {{0, 0x91, 60, 100},  {96, 0x91, 64, 90}, {192, 0x91, 60, 0},
                                 {704, 0x81, 64, 40}, {704, 0xC1, 5, 0},  {714, 0xC1, 7, 0}};
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        // Shifted by one because events[0] is the track-name meta event checked above.
        EXPECT_EQ(events[i + 1].tick, expected[i].tick);
        EXPECT_EQ(events[i + 1].status, expected[i].status);
        EXPECT_EQ(events[i + 1].data1, expected[i].data1);
        EXPECT_EQ(events[i + 1].data2, expected[i].data2);
    }
}

TEST(MidiFile, WriterOutputReadsBackTheSameEvents) {
    MidiFile file;
    file.format = 1;
    file.division = 960;
    MidiTrack tempo;
    tempo.events.push_back(midiTempo(0, 371519));
    tempo.events.push_back(midiTimeSignature(0, 6, 8, 8));
    // A tempo of 1 microsecond per beat, a nonzero value the reader must accept (0 is refused
    // below), at a tick far from the first.
    tempo.events.push_back(midiTempo(123456, 1));
    MidiTrack notes;
    notes.events.push_back(midiText(0, kMetaTrackName, "bass"));
    notes.events.push_back(midiMessage(0, 0x93, 36, 127));
    // 0x0FFFFF ticks from the start needs a three-byte delta, and the next event at the same tick
    // a zero delta.
    notes.events.push_back(midiMessage(0x0FFFFF, 0x93, 38, 1));
    notes.events.push_back(midiMessage(0x0FFFFF, 0x83, 36, 0));
    // The last event sits at kMaxMidiTick, so the writer's delta from 0x0FFFFF must still encode
    // and read back to that tick.
    notes.events.push_back(midiMessage(kMaxMidiTick, 0xE3, 0, 64));
    file.tracks = {tempo, notes};

    MidiFile back;
    std::string error;
    ASSERT_TRUE(readMidiFile(writeMidiFile(file), back, error)) << error;
    EXPECT_EQ(back.format, 1);
    EXPECT_EQ(back.division, 960);
    ASSERT_EQ(back.tracks.size(), 2u);
    for (size_t t = 0; t < 2; ++t) {
        ASSERT_EQ(back.tracks[t].events.size(), file.tracks[t].events.size());
        for (size_t i = 0; i < file.tracks[t].events.size(); ++i) {
            const MidiEvent& a = file.tracks[t].events[i];
            const MidiEvent& b = back.tracks[t].events[i];
            EXPECT_EQ(b.tick, a.tick);
            EXPECT_EQ(b.status, a.status);
            EXPECT_EQ(b.data1, a.data1);
            EXPECT_EQ(b.data2, a.data2);
            EXPECT_EQ(b.payload, a.payload);
        }
    }
    EXPECT_EQ(midiTempoValue(back.tracks[0].events[0]), 371519u);
    // The writer stores the denominator 8 as its power of two, 3, and fills in 24 itself; the
    // trailing 8 is the last argument.
    EXPECT_EQ(back.tracks[0].events[1].payload, std::string({6, 3, 24, 8}));
}

TEST(MidiFile, SkipsChunksOfOtherKinds) {
    std::vector<uint8_t> bytes = midiFileBytes(0, 480, {MidiBytes().at(0, {0x90, 60, 1}).bytes()});
    const std::vector<uint8_t> extra = {'X', 'Y', 'Z', 'W', 0, 0, 0, 2, 1, 2};
    // Offset 14 is just past the 14-byte header chunk (MThd, a 4-byte length, 6 field bytes), so
    // the unknown chunk, whose length 2 covers its last two bytes, sits before the MTrk and must
    // be stepped over by its length.
    bytes.insert(bytes.begin() + 14, extra.begin(), extra.end());
    MidiFile file;
    std::string error;
    ASSERT_TRUE(readMidiFile(bytes, file, error)) << error;
    ASSERT_EQ(file.tracks.size(), 1u);
    EXPECT_EQ(file.tracks[0].events.size(), 1u);
}

struct Malformed {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message;  // the whole line the reader gives
};

std::vector<uint8_t> oneTrack(const MidiBytes& track, int division = 96) {
    return midiFileBytes(0, division, {track.bytes()});
}

std::vector<Malformed> malformedFiles() {
    std::vector<uint8_t> cutShort = oneTrack(MidiBytes().at(0, {0x90, 60, 100}).endOfTrack());
    // The track body is 8 bytes (delta, 0x90 60 100, then 0 FF 2F 0); three fewer leave 5 while
    // the length field still says 8, reported at the chunk's start, byte 14.
    cutShort.resize(cutShort.size() - 3);  // the track's length now runs past the end
    std::vector<uint8_t> headerOnly = midiFileBytes(1, 96, {});
    // Byte 11 is the low byte of the track count at offsets 10 and 11; the file ends at byte 14,
    // where the first announced chunk header should begin.
    headerOnly[11] = 2;  // announces two tracks
    std::vector<uint8_t> cutInHeader = oneTrack(MidiBytes());
    // Ten bytes keep MThd, its length 6 and two of the six field bytes, so the length read at byte
    // 4 overruns.
    cutInHeader.resize(10);
    std::vector<uint8_t> tooLongTrack = oneTrack(MidiBytes().at(0, {0x90, 60, 100}));
    // The MTrk id fills bytes 14 to 17 and its length 18 to 21, so byte 21 is the length's low
    // byte.
    tooLongTrack[21] = 0x7F;  // MTrk length 0x7F, the file holds 4 bytes after it
    // Track data starts at byte 22, so 22 is the first delta and 23 what follows a one-byte delta;
    // in the delta-past case 0x0FFFFFFF and 90 60 1 fill bytes 22 to 28, putting the delta of 1 at
    // byte 29. 0xE728 sets the division's top bit, which marks SMPTE timing.
    return {
        {"not a MIDI file",
         {'R', 'I', 'F', 'F', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96},
         "byte 0: not a Standard MIDI File (it does not start with MThd)"},
        {"cut short in the header", cutInHeader,
         "byte 4: the header chunk's length runs past the end of the file"},
        {"cut short before its tracks", headerOnly,
         "byte 14: the file is cut short in a chunk header"},
        {"cut short in a track", cutShort,
         "byte 14: a chunk's length of 8 bytes runs past the end of the file"},
        {"chunk length past the end", tooLongTrack,
         "byte 14: a chunk's length of 127 bytes runs past the end of the file"},
        {"running status with nothing to run", oneTrack(MidiBytes().at(0, {60, 100})),
         "byte 23: a data byte with no status before it to repeat"},
        {"delta time of five bytes", oneTrack(MidiBytes().add({0x81, 0x80, 0x80, 0x80, 0x00})),
         "byte 22: a delta time is longer than 4 bytes"},
        {"delta time past the largest tick",
         oneTrack(MidiBytes().vlq(0x0FFFFFFF).add({0x90, 60, 1}).vlq(1).add({0x80, 60, 0})),
         "byte 29: a delta time of 1 ticks takes the track past 268435455 ticks"},
        {"tempo of 0", oneTrack(MidiBytes().at(0, {0xFF, 0x51, 3, 0, 0, 0})),
         "byte 23: a tempo of 0 microseconds per beat"},
        {"meta event past its track", oneTrack(MidiBytes().at(0, {0xFF, 0x01, 9, 'a'})),
         "byte 23: a meta event's length of 9 bytes runs past the end of its track"},
        {"channel message cut short", oneTrack(MidiBytes().at(0, {0x90, 60})),
         "byte 23: the track ends inside a channel message"},
        {"SMPTE division", oneTrack(MidiBytes(), 0xE728),
         "byte 12: the division counts SMPTE frames; export with ticks per quarter note"},
        {"format 2", midiFileBytes(2, 96, {MidiBytes().bytes()}),
         "byte 8: format 2 (independent songs) is not read; export format 0 or 1"},
        {"data byte above 127", oneTrack(MidiBytes().at(0, {0x90, 60, 0x90})),
         "byte 23: a channel message has a data byte above 127"},
    };
}

TEST(MidiFile, MalformedFilesFailWithTheByteOffset) {
    for (const Malformed& m : malformedFiles()) {
        SCOPED_TRACE(m.name);
        MidiFile file;
        std::string error;
        // The message is compared whole, so a change to its wording or to the offset it reports
        // fails here.
        EXPECT_FALSE(readMidiFile(m.bytes, file, error));
        EXPECT_EQ(error, m.message);
    }
}

// Every prefix of a good file fails cleanly or reads: no read past the end
// (AddressSanitizer watches), and a prefix that ends inside a track says so.
TEST(MidiFile, EveryPrefixOfAFileIsSafe) {
    const std::vector<uint8_t> bytes = midiFileBytes(0, 96, {runningStatusTrack()});
    // Sizes stop one short of the whole file, so every prefix, the empty one included, must be
    // refused.
    for (size_t size = 0; size < bytes.size(); ++size) {
        const std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<long>(size));
        MidiFile file;
        std::string error;
        EXPECT_FALSE(readMidiFile(prefix, file, error)) << size;
        // rfind at position 0 checks only that the error starts with "byte ", whatever offset
        // follows.
        EXPECT_EQ(error.rfind("byte ", 0), 0u) << error;
    }
}

}  // namespace
}  // namespace song
