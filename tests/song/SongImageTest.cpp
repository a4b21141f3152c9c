/*
 * Checks parseSongImage against images built by SongBuilder. One test checks that every field
 * lands where expected and parsing ends at the last byte. Others cover section size limits, how
 * speech blocks are taken or ignored, and that every truncation or oversized count fails with a
 * "past the end" or channel message. The rest reject values that would divide by zero, wrap the
 * 32-bit position arithmetic, or put a non-MIDI-data byte into an event list. The layout holds
 * pointers into the parsed vector, so each image is kept alive while its layout is read.
 */
#include "song/SongImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/song/SongBuilder.h"

namespace song {
namespace {

using test::ChannelEvents;
using test::Event;
using test::SongBuilder;

// The message is copied even when parsing succeeds, so callers can print it on any outcome.
bool parse(const std::vector<uint8_t>& image, SongLayout& layout, std::string* error = nullptr) {
    SongParseError parseError;
    const bool ok = parseSongImage(image, layout, parseError);
    if (error != nullptr) *error = parseError.message;
    return ok;
}

// Channel 0 gets note 60 at tick 0 with velocity 100, then note 60 at tick 128 with velocity 0.
SongBuilder oneNoteSong() {
    SongBuilder song;
    song.channels[0].notes = {{0, 60, 100}, {128, 60, 0}};
    return song;
}

TEST(SongImage, ParsesEveryFieldAndEndsAtTheLastByte) {
    SongBuilder song = oneNoteSong();
    song.channels[3].notes = {{5, 48, 90}};
    song.channels[3].programs = {{0, 1, 0}, {7, 0, 0}};
    song.channels[3].bends = {{1, 0, 64}};
    song.channels[3].controllers[6] = {{1, 100, 0}};
    song.speech = test::speechBlock({"hello", "world"});
    const std::vector<uint8_t> image = song.bytes();

    SongLayout layout;
    ASSERT_TRUE(parse(image, layout));
    EXPECT_EQ(layout.ticksPerBeat, 128u);
    // 1280000 is 128 × 10000 for the 128 ticks per beat set here.
    EXPECT_EQ(layout.ticksPerBeatScaled, 1280000u);
    EXPECT_EQ(layout.lastTick, 4096u);
    ASSERT_EQ(layout.globalCount, 1u);
    const GlobalRecord tempo = globalRecord(layout.globalRecords, 1, 0);
    EXPECT_EQ(tempo.microsecondsPerBeat, 371519u);
    EXPECT_EQ(tempo.numerator, 4u);
    EXPECT_EQ(tempo.denominator, 4u);
    EXPECT_EQ(tempo.unused, 8u);

    const ChannelLists& lists = layout.channels[3];
    EXPECT_EQ(lists.noteCount, 1u);
    EXPECT_EQ(lists.programs.count, 2u);
    // Program ticks 0 and 7 store deltas 0 and 7, so the second record's delta is 7.
    EXPECT_EQ(recordDelta(lists.programs.records + 1, 2), 7u);
    EXPECT_EQ(lists.bends.count, 1u);
    EXPECT_EQ(recordValue(lists.bends.records, 1, 4), 64);
    EXPECT_EQ(lists.controllers[6].count, 1u);
    EXPECT_EQ(lists.controllers[0].count, 0u);
    EXPECT_EQ(layout.channels[1].noteCount, 0u);

    EXPECT_EQ(layout.globalsSize, 23u);
    EXPECT_EQ(layout.patchMapSize, song.patchMap.size());
    EXPECT_EQ(std::memcmp(layout.patchMap, song.patchMap.data(), song.patchMap.size()), 0);
    EXPECT_STREQ(layout.speechTexts[0], "hello");
    EXPECT_STREQ(layout.speechTexts[1], "world");
    // parsedSize equal to the image size means nothing was left unread.
    EXPECT_EQ(layout.parsedSize, image.size());
}

TEST(SongImage, ChannelWithoutNotesIsOnlyItsCount) {
    // Channel 0 is empty: the u32 after its count is already channel 1's count.
    SongBuilder song;
    song.channels[1].notes = {{0, 60, 100}};
    const std::vector<uint8_t> image = song.bytes();
    SongLayout layout;
    ASSERT_TRUE(parse(image, layout));
    EXPECT_EQ(layout.channels[0].noteCount, 0u);
    EXPECT_EQ(layout.channels[1].noteCount, 1u);
    // header 12 + tempo 10 + channel 0's count 4 + channel 1's count 4
    EXPECT_EQ(layout.channels[1].notes.records, image.data() + 30);
}

// Even with no tempo records and no notes on any channel, the image parses.
TEST(SongImage, AllNoteCountsZeroParses) {
    SongBuilder song;
    song.tempo.clear();
    SongLayout layout;
    ASSERT_TRUE(parse(song.bytes(), layout));
    for (const ChannelLists& lists : layout.channels) EXPECT_EQ(lists.noteCount, 0u);
}

struct SectionLimit {
    const char* name;
    size_t globals;
    size_t patchMap;
    bool parses;
};

// Each limit passes at its exact size and fails one byte over. The other section stays at a size
// that passes.
TEST(SongImage, SectionSizeLimitsAreInclusive) {
    const SectionLimit cases[] = {
        {"globals at the limit", 16384, 16, true},
        {"globals one over", 16385, 16, false},
        {"patch map at the limit", 23, 1048576, true},
        {"patch map one over", 23, 1048577, false},
    };
    for (const SectionLimit& c : cases) {
        SongBuilder song = oneNoteSong();
        song.globals.assign(c.globals, 0);
        song.patchMap.assign(c.patchMap, 0);
        SongLayout layout;
        EXPECT_EQ(parse(song.bytes(), layout), c.parses) << c.name;
    }
}

TEST(SongImage, SpeechBlockIsUsedOnlyBelow8192Bytes) {
    for (const uint32_t size : {1u, 4u, 8191u, 8192u, 20000u}) {
        SongBuilder song = oneNoteSong();
        // speechBlock({"abc"}) is 4 + 4 + 4 = 12 bytes, then padded with zeros to the requested
        // size.
        if (size >= 16) {
            song.speech = test::speechBlock({"abc"});
            song.speech.resize(size, 0);
        } else {
            song.speech.assign(size, 0);  // a count of 0 texts, or part of one
        }
        const std::vector<uint8_t> image = song.bytes();  // the layout points into it
        SongLayout layout;
        std::string error;
        const bool ok = parse(image, layout, &error);
        // Sizes 1 and 4 take the zero-filled branch. Size 4 is a valid block with a count of 0
        // texts.
        if (size < 4) {
            // Too short to hold its own text count.
            EXPECT_FALSE(ok) << size;
            continue;
        }
        ASSERT_TRUE(ok) << size << ": " << error;
        // Sizes 8192 and 20000 parse, but their texts are ignored, so they read like the
        // zero-count block.
        if (size < 8192 && size >= 16) {
            EXPECT_STREQ(layout.speechTexts[0], "abc") << size;
        } else {
            EXPECT_STREQ(layout.speechTexts[0], " ") << size;
        }
        // Slots without a text read as the blank text, never null.
        EXPECT_STREQ(layout.speechTexts[255], " ") << size;
        EXPECT_EQ(layout.speechTexts[255], blankSpeechText());
    }
}

TEST(SongImage, EmptySpeechBlockGivesBlankTexts) {
    SongLayout layout;
    ASSERT_TRUE(parse(oneNoteSong().bytes(), layout));
    for (const char* text : layout.speechTexts) EXPECT_EQ(text, blankSpeechText());
}

TEST(SongImage, MoreThan256TextsUsesTheFirst256) {
    std::vector<std::string> texts;
    // The texts are "t0" to "t299"; slots 0 and 255 must hold the first and the 256th.
    for (int i = 0; i < 300; ++i) texts.push_back(std::string(1, 't').append(std::to_string(i)));
    SongBuilder song = oneNoteSong();
    song.speech = test::speechBlock(texts);
    const std::vector<uint8_t> image = song.bytes();
    SongLayout layout;
    ASSERT_TRUE(parse(image, layout));
    EXPECT_STREQ(layout.speechTexts[0], "t0");
    EXPECT_STREQ(layout.speechTexts[255], "t255");
}

TEST(SongImage, SpeechTextMustEndInsideItsBlock) {
    SongBuilder song = oneNoteSong();
    song.speech = test::speechBlock({"abc"});
    song.speech.back() = 'd';  // no terminating zero
    SongLayout layout;
    std::string error;
    EXPECT_FALSE(parse(song.bytes(), layout, &error));
    EXPECT_NE(error.find("speech text 0"), std::string::npos) << error;

    song.speech = test::speechBlock({"abc"});
    // Byte 4 is the low byte of text 0's offset. Setting it to 200 points past the 12-byte block.
    song.speech[4] = 200;  // offset of text 0 beyond the block
    EXPECT_FALSE(parse(song.bytes(), layout, &error));
}

TEST(SongImage, EveryTruncationFailsAndSaysWhere) {
    SongBuilder song = oneNoteSong();
    song.channels[0].programs = {{0, 1, 0}};
    song.speech = test::speechBlock({"abc"});
    const std::vector<uint8_t> image = song.bytes();
    SongLayout layout;
    ASSERT_TRUE(parse(image, layout));
    // Every prefix shorter than the full image must fail, from 0 bytes up to one byte short.
    for (size_t size = 0; size < image.size(); ++size) {
        const std::vector<uint8_t> cut(image.begin(), image.begin() + size);
        std::string error;
        EXPECT_FALSE(parse(cut, layout, &error)) << size;
        EXPECT_NE(error.find("past the end"), std::string::npos) << size << ": " << error;
    }
}

TEST(SongImage, CountsRunningPastTheEndFail) {
    SongBuilder song = oneNoteSong();
    std::vector<uint8_t> image = song.bytes();
    // Channel 0's note count (after header and tempo record) claims 2^30 notes.
    image[22 + 3] = 0x40;
    SongLayout layout;
    std::string error;
    EXPECT_FALSE(parse(image, layout, &error));
    EXPECT_NE(error.find("channel 0"), std::string::npos) << error;
}

TEST(SongImage, RejectsWhatWouldHangOrDivideByZero) {
    struct Case {
        const char* name;
        uint32_t ticksPerBeat;
        uint8_t numerator;
        uint8_t denominator;
        uint32_t lastTick;
        bool parses;
    };
    const Case cases[] = {
        {"plain 4/4", 128, 4, 4, 4096, true},
        {"3/8 has one quarter per bar", 128, 3, 8, 4096, true},
        {"no ticks per beat", 0, 4, 4, 4096, false},
        {"ticks per beat beyond the divisor", 429497, 4, 4, 4096, false},
        {"denominator 0", 128, 4, 0, 4096, false},
        {"no whole quarter per bar", 128, 1, 8, 4096, false},
        {"step table at the limit", 128, 4, 4, (1u << 24) - 16, true},
        {"step table too large", 128, 4, 4, 1u << 24, false},
    };
    for (const Case& c : cases) {
        SongBuilder song = oneNoteSong();
        song.ticksPerBeat = c.ticksPerBeat;
        song.tempo[0].numerator = c.numerator;
        song.tempo[0].denominator = c.denominator;
        song.lastTick = c.lastTick;
        SongLayout layout;
        std::string error;
        EXPECT_EQ(parse(song.bytes(), layout, &error), c.parses) << c.name << ": " << error;
    }
}

TEST(SongImage, RejectsTemposAndLengthsThePositionArithmeticCannotHold) {
    // The sequencer scales a tempo by 441 into 32 bits; the step table
    // multiplies ticks by 8 in 32 bits and counts from the last record on.
    struct Case {
        const char* name;
        uint32_t ticksPerBeat;
        uint32_t lastTick;
        std::vector<test::TempoRecord> tempo;
        bool parses;
    };
    const Case cases[] = {
        {"the slowest tempo", 128, 4096, {{0, kMaxMicrosecondsPerBeat, 4, 4, 8}}, true},
        {"one microsecond slower", 128, 4096, {{0, kMaxMicrosecondsPerBeat + 1, 4, 4, 8}}, false},
        {"tempo 0", 128, 4096, {{0, 0, 4, 4, 8}}, false},
        {"a record at the last tick",
         128,
         4096,
         {{0, 500000, 4, 4, 8}, {4096, 500000, 3, 4, 8}},
         true},
        {"a record past the last tick",
         128,
         4096,
         {{0, 500000, 4, 4, 8}, {4097, 500000, 3, 4, 8}},
         false},
        {"ticks times 8 wraps to 0", 1, 1u << 29, {test::TempoRecord{}}, false},
    };
    for (const Case& c : cases) {
        SongBuilder song = oneNoteSong();
        song.ticksPerBeat = c.ticksPerBeat;
        song.lastTick = c.lastTick;
        song.tempo = c.tempo;
        SongLayout layout;
        std::string error;
        EXPECT_EQ(parse(song.bytes(), layout, &error), c.parses) << c.name << ": " << error;
    }
}

TEST(SongImage, EventValuesMustBeMidiDataBytes) {
    // Running values are sums of deltas modulo 256; 128 and above would read
    // as status bytes in the synth's event blocks.
    struct Case {
        const char* name;
        int list;  // 0 notes, 1 programs, 2 bends, 3 controller 7
        uint8_t value;
        bool parses;
    };
    const Case cases[] = {
        {"note 127", 0, 127, true},    {"note 128", 0, 128, false},
        {"program 127", 1, 127, true}, {"program 200", 1, 200, false},
        {"bend 128", 2, 128, false},   {"controller 255", 3, 255, false},
    };
    for (const Case& c : cases) {
        SongBuilder song = oneNoteSong();
        ChannelEvents& channel = song.channels[0];
        const Event event{1, c.value, 0};
        // The bad note is appended at tick 200 after oneNoteSong's two, so it follows good values
        // in the running sum.
        if (c.list == 0) channel.notes.push_back({200, c.value, 0});
        if (c.list == 1) channel.programs = {event};
        // Bends carry the tested value in b, the high byte.
        if (c.list == 2) channel.bends = {{1, 0, c.value}};
        // List 3 in the case numbering is controller index 6, the seventh list.
        if (c.list == 3) channel.controllers[6] = {event};
        SongLayout layout;
        std::string error;
        EXPECT_EQ(parse(song.bytes(), layout, &error), c.parses) << c.name << ": " << error;
        if (!c.parses) {
            EXPECT_NE(error.find("channel 0"), std::string::npos) << error;
        }
    }
}

}  // namespace
}  // namespace song
