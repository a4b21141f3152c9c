#include "music/PcmConversion.h"

#include <gtest/gtest.h>

#include <limits>

namespace music {
namespace {

TEST(PcmConversion, ScalesRoundsToEvenAndClips) {
    struct Case {
        float in;
        int16_t out;
    };
    const float step = 1.0f / 32768.0f;
    const Case cases[] = {
        {0.0f, 0},
        {0.5f, 16384},
        {-0.5f, -16384},
        {1.0f, 32600},
        {-1.0f, -32600},
        {32600 * step, 32600},
        {32601 * step, 32600},
        {-32601 * step, -32600},
        {0.5f * step, 0},  // ties go to the even neighbour
        {1.5f * step, 2},
        {2.5f * step, 2},
        {-2.5f * step, -2},
        {0.49f * step, 0},
        {0.51f * step, 1},
        {100.0f, 32600},
        {std::numeric_limits<float>::infinity(), 32600},
        {-std::numeric_limits<float>::infinity(), -32600},
        // Not a number lands where an out-of-range integer conversion would.
        {std::numeric_limits<float>::quiet_NaN(), -32600},
    };
    for (const Case& c : cases) {
        int16_t out = 12345;
        convertToPcm16(&c.in, &out, 1);
        EXPECT_EQ(out, c.out) << c.in;
    }
    // The same cases in one long call, each at several offsets, so they also
    // go through the converter's whole-vector loop and not only its tail.
    constexpr size_t kCaseCount = sizeof(cases) / sizeof(cases[0]);
    constexpr size_t kLength = 3 * kCaseCount + 5;
    float in[kLength];
    int16_t out[kLength];
    for (size_t i = 0; i < kLength; ++i) in[i] = cases[i % kCaseCount].in;
    convertToPcm16(in, out, kLength);
    for (size_t i = 0; i < kLength; ++i) EXPECT_EQ(out[i], cases[i % kCaseCount].out) << i;
}

TEST(PcmConversion, ConvertsExactlyTheGivenCount) {
    const float in[4] = {0.25f, -0.25f, 0.75f, 1.0f};
    int16_t out[5] = {1, 1, 1, 1, 7};
    convertToPcm16(in, out, 4);
    EXPECT_EQ(out[0], 8192);
    EXPECT_EQ(out[1], -8192);
    EXPECT_EQ(out[2], 24576);
    EXPECT_EQ(out[3], 32600);
    EXPECT_EQ(out[4], 7);
}

}  // namespace
}  // namespace music
