// The speech data: the compact sound table decodes to the designed rows and to
// the known values of the pause, ah, s and m; phoneme names match in table
// order without regard to case.
#include <gtest/gtest.h>

#include <string>

#include "synth/SpeechTables.h"

namespace synth {
namespace {

TEST(SpeechTablesTest, KnownRowsDecodeExactly) {
    struct Row {
        int32_t sound;
        SpeechSound values;
    };
    const Row rows[] = {
        {18, {490, 60, 1480, 90, 2500, 150, 270, 0, 0, 0, -19, -16, -16, -16, -16, -16, -1, 5, 31}},
        {60, {700, 60, 1360, 90, 2500, 150, 270, 62, 0, 0, -19, 64, 57, 45, 38, -16, -1, 6, 2}},
        {54, {400, 200, 1720, 90, 2620, 220, 270, 0, 32, 60, -19, -16, 42, 42, 54, 50, 45, 12, 18}},
        {36, {480, 40, 1000, 170, 2200, 120, 360, 62, 0, 0, -19, 40, 44, 47, -16, 56, -1, 8, 11}},
    };
    const SpeechSoundTable table = decodeSpeechSounds();
    for (const Row& row : rows) {
        for (int32_t column = 0; column < kSoundColumnCount; ++column) {
            EXPECT_EQ(table[row.sound][column], row.values[column])
                << "sound " << row.sound << " column " << column;
        }
    }
}

TEST(SpeechTablesTest, CompactFormHoldsTheDesignedRows) {
    const uint8_t scales[kSoundColumnCount] = {10, 10, 20, 10, 20, 10, 10, 1, 1, 1,
                                               1,  1,  1,  1,  1,  1,  1,  1, 1};
    for (int32_t column = 0; column < kSoundColumnCount; ++column) {
        EXPECT_EQ(kSpeechSoundScales[column], scales[column]) << column;
    }
    // Re-encode the rows with one running sum in column order and compare byte by byte.
    int32_t sum = 0;
    size_t i = 0;
    for (int32_t column = 0; column < kSoundColumnCount; ++column) {
        for (int32_t sound = 0; sound < kSpeechSoundCount; ++sound) {
            const int32_t value = kSpeechSoundRows[sound][column] / scales[column];
            ASSERT_EQ(kSpeechSoundDeltas[i], value - sum)
                << "sound " << sound << " column " << column;
            sum = value;
            ++i;
        }
    }
    const SpeechSoundTable table = decodeSpeechSounds();
    for (int32_t sound = 0; sound < kSpeechSoundCount; ++sound) {
        for (int32_t column = 0; column < kSoundColumnCount; ++column) {
            EXPECT_EQ(table[sound][column], kSpeechSoundRows[sound][column])
                << "sound " << sound << " column " << column;
        }
    }
    EXPECT_EQ(&speechSounds(), &speechSounds());  // built once
    EXPECT_EQ(speechSounds(), table);
}

TEST(SpeechTablesTest, EverySoundHasALengthAndARank) {
    // The glide divides by the rank; a step count of 0 would still be raised to 1.
    for (int32_t sound = 0; sound < kSpeechSoundCount; ++sound) {
        EXPECT_GE(kSpeechSoundRows[sound][kSoundRank], 1) << sound;
        EXPECT_GE(kSpeechSoundRows[sound][kSoundDuration], 1) << sound;
    }
    for (int32_t p = 0; p < kPhonemeCount; ++p) {
        EXPECT_NE(phonemeSound(p, 0), kNoSound) << p;
        for (int32_t i = 0; i < kPhonemeMaxSounds; ++i) {
            EXPECT_LT(phonemeSound(p, i), kSpeechSoundCount) << p;
        }
    }
    EXPECT_EQ(phonemeSound(kPausePhoneme, 0), kPauseSound);
}

TEST(SpeechTablesTest, NamesMatchInTableOrderWithoutRegardToCase) {
    struct Case {
        const char* text;
        const char* expected;  // name of the phoneme, "" for the pause
        int32_t length;
    };
    const Case cases[] = {
        {"ah", "ah", 2},   {"AH", "ah", 2}, {"aH_", "ah", 2}, {"sh", "sh", 2}, {"SHIP", "sh", 2},
        {"s", "s", 1},     {"sa", "s", 1},  {"th", "th", 2},  {"Th", "th", 2}, {"t", "t", 1},
        {"DHAX", "dh", 2}, {"d", "d", 1},   {"ng", "ng", 2},  {"n", "n", 1},   {"wh", "wh", 2},
        {"wI", "w", 1},    {"ll", "ll", 2}, {"l", "l", 1},    {"EY", "ey", 2}, {"e", "", 1},
        {"sil", "sil", 3}, {"si", "s", 1},  {" ", "", 1},     {"x", "", 1},    {"4ah", "", 1},
        {"@", "", 1},
    };
    for (const Case& c : cases) {
        int32_t length = 0;
        const int32_t p = matchPhoneme(c.text, length);
        EXPECT_EQ(std::string(kSpeechPhonemes[p].name, strnlen(kSpeechPhonemes[p].name, 4)),
                  c.expected)
            << c.text;
        EXPECT_EQ(length, c.length) << c.text;
    }
}

}  // namespace
}  // namespace synth
