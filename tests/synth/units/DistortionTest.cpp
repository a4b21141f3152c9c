/*
 * Checks Distortion, whose four parameters are mode, drive, amount and colour, as passed through
 * makeDistortion. The tests exercise mode 0 as bypass, mode 1 as saturation, mode 2 as biased
 * clipping, mode 3 as a 16-bit crusher, mode 4 as an accumulator-driven sample-and-hold, and modes
 * 5 and up against a VoiceFilter given mode minus four; modes from 16 on must act as mode modulo
 * 16. Waveshaping modes are probed one sample at a time through shapeOne. Filter modes are
 * compared bit-exactly with a directly driven VoiceFilter, both mono and with the stereo layouts.
 */
#include "synth/units/Distortion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "synth/units/VoiceFilter.h"
#include "tests/synth/units/UnitRates.h"

namespace synth {
namespace {

constexpr float kNeutralDrive = 32.0f;   // g = 1
constexpr float kNeutralColour = 64.0f;  // no bias
// One step of a signed 16-bit scale, 2^-15, which the crusher tests use as their unit.
constexpr float kStep16 = 1.0f / 32768.0f;

// Resets the unit before setParams, so every test starts from fresh state with parameters mapped
// through kShowRates.
Distortion makeDistortion(float mode, float drive, float amount, float colour) {
    Distortion d;
    d.reset();
    const float params[kDistParamCount] = {mode, drive, amount, colour};
    d.setParams(params, kShowRates);
    return d;
}

// Renders one sample in place. Calls on the same unit share whatever state it keeps between
// renders.
float shapeOne(Distortion& d, float x) {
    d.renderMono(&x, 1);
    return x;
}

std::vector<float> noiseInput(int32_t n, uint32_t seed) {
    // A fixed seed gives the same noise on every run, so paired buffers can start from identical
    // values.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v) x = dist(gen);
    return v;
}

TEST(DistortionTest, DriveDoublesEverySixteenSteps) {
    const struct {
        float drive;
        float g;
    } cases[] = {{0.0f, 0.25f}, {32.0f, 1.0f}, {48.0f, 2.0f}, {128.0f, 64.0f}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(makeDistortion(1.0f, c.drive, 128.0f, 64.0f).shape.drive, c.g) << c.drive;
    }
}

TEST(DistortionTest, SaturateNormalisesToAmountAndKeepsRisingTowardsTwo) {
    Distortion d = makeDistortion(1.0f, kNeutralDrive, 128.0f, kNeutralColour);
    const struct {
        float in;
        float out;
        float tolerance;
    } cases[] = {
        {1.0f, 1.0f, 1e-4f},      // approxAtan(1) / atan(1)
        {-1.0f, -1.0f, 1e-4f},    // odd
        {10.0f, 1.873f, 2e-3f},   // (pi/2 - ~0.1) / (pi/4)
        {100.0f, 1.987f, 2e-3f},  // approaching 2
        {0.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases) EXPECT_NEAR(shapeOne(d, c.in), c.out, c.tolerance) << c.in;
    // Half the amount halves the level.
    Distortion half = makeDistortion(1.0f, kNeutralDrive, 64.0f, kNeutralColour);
    // The output level scales as amount / 128, the same rule that gives level 0.75 for amount 96
    // in the clip test.
    EXPECT_NEAR(shapeOne(half, 1.0f), 0.5f, 1e-4f);
}

TEST(DistortionTest, ClipLimitsTheBiasedSignalAtLevel) {
    // Colour 96 biases by +0.5 at drive 1; amount 96 gives level 0.75.
    Distortion d = makeDistortion(2.0f, kNeutralDrive, 96.0f, 96.0f);
    const struct {
        float in;
        float out;
    } cases[] = {
        {0.6f, 0.75f},     // 1.1 clips to 1
        {0.0f, 0.375f},    // the bias alone
        {-0.6f, -0.075f},  // -0.1 passes
        {-2.0f, -0.75f},   // clips at -1
    };
    // Each output is the biased input clamped to [-1, 1] and then multiplied by 0.75. For example,
    // -0.6 + 0.5 = -0.1 stays inside and becomes -0.075. The tolerance of 1e-6 leaves room only
    // for rounding.
    for (const auto& c : cases) EXPECT_NEAR(shapeOne(d, c.in), c.out, 1e-6f) << c.in;
}

TEST(DistortionTest, CrushAtAmountZeroIsASixteenBitQuantiser) {
    Distortion d = makeDistortion(3.0f, kNeutralDrive, 0.0f, 0.0f);
    // A step of one unit means the input is rounded to the nearest multiple of 2^-15, with ties to
    // even, and clamped to plus or minus 32767 steps.
    EXPECT_EQ(d.crushStep, 1);
    const struct {
        float in;
        float out;
    } cases[] = {
        {0.5f, 0.5f},
        {0.0f, 0.0f},
        {1.5f * kStep16, 2.0f * kStep16},  // ties to even
        {2.5f * kStep16, 2.0f * kStep16},
        {-2.5f * kStep16, -2.0f * kStep16},
        {0.4f * kStep16, 0.0f},
        {1.0f, 32767.0f * kStep16},  // symmetric clipping
        {-1.0f, -32767.0f * kStep16},
        {5.0f, 32767.0f * kStep16},
        {-5.0f, -32767.0f * kStep16},
    };
    for (const auto& c : cases) EXPECT_EQ(shapeOne(d, c.in), c.out) << c.in;
}

TEST(DistortionTest, CrushQuantisesToItsStepAndFlipsColourBits) {
    // Amount 1: step 257 on the 16-bit scale.
    Distortion coarse = makeDistortion(3.0f, kNeutralDrive, 1.0f, 0.0f);
    EXPECT_EQ(coarse.crushStep, 257);
    // 1000 / 257 is about 3.89, which rounds to 4 steps, and 4 * 257 = 1028.
    EXPECT_EQ(shapeOne(coarse, 1000.0f * kStep16), 1028.0f * kStep16);  // 4 steps
    // 100 / 257 is about 0.39, which rounds to zero steps.
    EXPECT_EQ(shapeOne(coarse, 100.0f * kStep16), 0.0f);
    // Colour 1 flips bit 9 of every quantised value, silence included.
    Distortion flip = makeDistortion(3.0f, kNeutralDrive, 0.0f, 1.0f);
    EXPECT_EQ(flip.crushMask, 512);
    EXPECT_EQ(shapeOne(flip, 0.0f), 512.0f * kStep16);
    EXPECT_EQ(shapeOne(flip, 512.0f * kStep16), 0.0f);
    EXPECT_EQ(shapeOne(flip, -1.0f * kStep16), -513.0f * kStep16);  // ...1111 XOR 512
    // Colour 3 flips bits 9 and 10.
    Distortion two = makeDistortion(3.0f, kNeutralDrive, 0.0f, 3.0f);
    // Flipping bits 9 and 10 of zero gives 512 + 1024 = 1536.
    EXPECT_EQ(shapeOne(two, 0.0f), 1536.0f * kStep16);
}

TEST(DistortionTest, DecimateLatchesOnAccumulatorOverflow) {
    const struct {
        float amount;
        int32_t period;
    } cases[] = {{0.0f, 1024}, {64.0f, 32}};
    for (const auto& c : cases) {
        Distortion d = makeDistortion(4.0f, kNeutralDrive, c.amount, kNeutralColour);
        std::vector<float> x(3000);
        // Sample i holds i + 1, so each output shows which sample was last latched. The output
        // stays 0 until the first overflow at sample period - 1, whose own value is then held.
        for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i + 1);
        d.renderMono(x.data(), 3000);
        for (int32_t i = 0; i < 3000; ++i) {
            // The k-th overflow happens at sample k * period - 1.
            const int32_t latched = ((i + 1) / c.period) * c.period;
            ASSERT_EQ(x[i], static_cast<float>(latched)) << "amount " << c.amount << " i " << i;
        }
    }
}

TEST(DistortionTest, DecimateAtFullAmountHoldsForever) {
    // 2^31 converts out of range to 0x80000000, which doubles to a rate of 0.
    Distortion d = makeDistortion(4.0f, kNeutralDrive, 128.0f, kNeutralColour);
    EXPECT_EQ(d.holdRate, 0u);
    std::vector<float> x = noiseInput(5000, 1);
    d.renderMono(x.data(), 5000);
    // With a rate of zero the accumulator never overflows, so the hold keeps its post-reset value
    // of 0 for all 5000 samples.
    for (float v : x) ASSERT_EQ(v, 0.0f);
}

TEST(DistortionTest, StereoDecimateLatchesBothSidesTogether) {
    Distortion d = makeDistortion(4.0f, kNeutralDrive, 64.0f, kNeutralColour);
    std::vector<float> x(2 * 100);
    for (int32_t i = 0; i < 100; ++i) {
        x[2 * i] = static_cast<float>(i);
        x[2 * i + 1] = static_cast<float>(-i);
    }
    // Amount 64 latches every 32 frames. Sample i holds plus or minus i, so frame 30 is still at 0
    // and frame 31 latches 31 and -31 together, which means one accumulator drives both sides.
    d.renderStereo(x.data(), 100);
    EXPECT_EQ(x[2 * 30], 0.0f);
    EXPECT_EQ(x[2 * 31], 31.0f);
    EXPECT_EQ(x[2 * 31 + 1], -31.0f);
    // The second latch is at frame 63 and still holds at frame 70.
    EXPECT_EQ(x[2 * 70 + 1], -63.0f);
}

TEST(DistortionTest, StereoWaveshapingTreatsEveryValueAlike) {
    for (float mode : {1.0f, 2.0f, 3.0f}) {
        Distortion mono = makeDistortion(mode, 50.0f, 100.0f, 70.0f);
        // A copy gives the stereo unit the same parameters and state as the mono one.
        Distortion stereo = mono;
        std::vector<float> expected = noiseInput(256, 2);
        std::vector<float> actual = expected;
        mono.renderMono(expected.data(), 256);
        // 128 stereo frames cover the same 256 values as the mono run, so bit-equality shows these
        // modes treat left and right values alike.
        stereo.renderStereo(actual.data(), 128);
        EXPECT_EQ(actual, expected) << "mode " << mode;
    }
}

TEST(DistortionTest, MonoFilterModesRunFilterAWithModeMinusFour) {
    for (float mode : {5.0f, 7.0f, 9.0f, 10.0f, 11.0f}) {
        Distortion d = makeDistortion(mode, kNeutralDrive, 80.0f, 60.0f);
        VoiceFilter f;
        f.reset();
        // Distortion's amount and colour become the filter's second and third parameters, and
        // drive plays no part in filter modes.
        const float params[kFilterParamCount] = {mode - 4.0f, 80.0f, 60.0f};
        f.setParams(params, kShowRates);
        std::vector<float> expected = noiseInput(300, 3);
        std::vector<float> actual = expected;
        // A freshly reset filter is the reference, so the unit's filter must start from the same
        // state and match bit for bit.
        f.render(expected.data(), expected.data(), 300);
        d.renderMono(actual.data(), 300);
        EXPECT_EQ(actual, expected) << "mode " << mode;
    }
}

TEST(DistortionTest, StereoFilterModesFiveToNineFilterEachSideOnItsOwn) {
    const std::vector<float> left = noiseInput(200, 4);
    const std::vector<float> right = noiseInput(200, 5);
    for (float mode : {5.0f, 9.0f}) {
        Distortion d = makeDistortion(mode, kNeutralDrive, 90.0f, 40.0f);
        VoiceFilter f;
        f.reset();
        const float params[kFilterParamCount] = {mode - 4.0f, 90.0f, 40.0f};
        f.setParams(params, kShowRates);
        // g copies f after setParams and before any render, so both sides start from identical
        // state and each must evolve only on its own side's values.
        VoiceFilter g = f;
        std::vector<float> expectedLeft(200);
        std::vector<float> expectedRight(200);
        f.render(left.data(), expectedLeft.data(), 200);
        g.render(right.data(), expectedRight.data(), 200);
        std::vector<float> frames(400);
        for (int32_t i = 0; i < 200; ++i) {
            frames[2 * i] = left[i];
            frames[2 * i + 1] = right[i];
        }
        d.renderStereo(frames.data(), 200);
        for (int32_t i = 0; i < 200; ++i) {
            ASSERT_EQ(frames[2 * i], expectedLeft[i]) << "mode " << mode;
            ASSERT_EQ(frames[2 * i + 1], expectedRight[i]) << "mode " << mode;
        }
    }
}

TEST(DistortionTest, InterleavedFilterModeAfterTwoFilterModeStaysInsideTheBlock) {
    // Mode 5 leaves filterA with a two-value stride; mode 10 must still walk
    // the block's 2n values one at a time and touch nothing beyond them.
    Distortion d = makeDistortion(5.0f, kNeutralDrive, 90.0f, 40.0f);
    std::vector<float> warmUp = noiseInput(256, 6);
    d.renderStereo(warmUp.data(), 128);
    const float params[kDistParamCount] = {10.0f, kNeutralDrive, 90.0f, 40.0f};
    // Switches to mode 10 without a reset, right after the stereo run in mode 5.
    d.setParams(params, kShowRates);

    VoiceFilter ladder;
    ladder.reset();
    const float ladderParams[kFilterParamCount] = {6.0f, 90.0f, 40.0f};
    ladder.setParams(ladderParams, kShowRates);
    const std::vector<float> in = noiseInput(256, 8);
    std::vector<float> expected(256);
    // The reference is one fresh ladder filter run over all 256 values as a single stream, so the
    // warm-up in mode 5 must not change the mode-10 result.
    ladder.render(in.data(), expected.data(), 256);

    constexpr float kGuard = 1234.5f;
    // Guard values past the 2n = 256 real values reveal any write beyond the block.
    std::vector<float> buffer(256 + 256, kGuard);
    std::copy(in.begin(), in.end(), buffer.begin());
    d.renderStereo(buffer.data(), 128);
    for (int32_t i = 0; i < 256; ++i) ASSERT_EQ(buffer[i], expected[i]) << i;
    for (size_t i = 256; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], kGuard) << i;
}

TEST(DistortionTest, ModesFromSixteenOnActAsModeModuloSixteen) {
    const std::vector<float> in = noiseInput(256, 10);
    for (float mode : {16.0f, 17.0f, 18.0f, 19.0f, 20.0f, 21.0f, 26.0f, 128.0f}) {
        Distortion wrapped = makeDistortion(mode, 40.0f, 70.0f, 80.0f);
        // For example, 26 must match 10, 16 must match 0, and 128 must match 0, which is bypass.
        Distortion plain = makeDistortion(std::fmod(mode, 16.0f), 40.0f, 70.0f, 80.0f);
        std::vector<float> a = in;
        std::vector<float> b = in;
        wrapped.renderStereo(a.data(), 128);
        plain.renderStereo(b.data(), 128);
        EXPECT_EQ(a, b) << "mode " << mode;
    }
}

TEST(DistortionTest, BypassLeavesTheSignal) {
    // Extreme drive, amount and colour settings must still pass the signal unchanged in mode 0,
    // both mono and stereo.
    Distortion d = makeDistortion(0.0f, 128.0f, 128.0f, 128.0f);
    const std::vector<float> in = noiseInput(256, 12);
    std::vector<float> x = in;
    d.renderMono(x.data(), 256);
    d.renderStereo(x.data(), 128);
    EXPECT_EQ(x, in);
}

}  // namespace
}  // namespace synth
