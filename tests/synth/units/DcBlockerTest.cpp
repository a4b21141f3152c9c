/*
 * Checks the DC blocker against its one-pole response. Each test copies the pole from
 * kShowRates.dcCoef into coefs.pole, calls reset, and then renders mono or interleaved stereo
 * blocks. The expected outputs come from closed-form values, from a long-run mean, or from a
 * second blocker fed the same input. The tests cover step decay, DC removal under a sine, flushing
 * of tiny outputs to zero, stereo sides matching mono in place and out of place, and state
 * carrying across block boundaries. All comparisons are exact except where a tolerance is written.
 */
#include "synth/units/DcBlocker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/synth/units/UnitRates.h"

namespace synth {
namespace {

TEST(DcBlockerTest, FirstOutputEqualsFirstInputThenDcDecaysByR) {
    const float r = kShowRates.dcCoef;
    // Pins the shared rate table's pole so that a change there shows up here before the decay
    // checks below mislead.
    EXPECT_NEAR(r, 0.99714f, 1e-5f);
    DcBlocker blocker;
    blocker.coefs.pole = kShowRates.dcCoef;
    // Reset comes after the pole is set and before any render, so each run starts from the same
    // state.
    blocker.reset();
    std::vector<float> x(1000, 0.5f);
    // Input and output are the same buffer, so this also checks that in-place mono rendering
    // works.
    blocker.renderMono(x.data(), x.data(), 1000);
    EXPECT_EQ(x[0], 0.5f);
    // A constant input gives y[n] = 0.5 * r^n, so every ratio of neighbouring outputs must equal
    // the pole.
    for (int32_t i = 1; i < 1000; ++i) ASSERT_NEAR(x[i] / x[i - 1], r, 1e-4f) << i;
    // For example, ln(0.99714) * 999 is about -2.86, so the last value is about 0.5 * 0.057 =
    // 0.029.
    EXPECT_NEAR(x[999], 0.5f * std::pow(r, 999.0f), 1e-4f);
}

TEST(DcBlockerTest, RemovesDcFromASignal) {
    DcBlocker blocker;
    blocker.coefs.pole = kShowRates.dcCoef;
    blocker.reset();
    std::vector<float> x(20000);
    // A 0.3 offset under a sine of 0.1 rad per sample, which is about 63 samples per cycle.
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.3f + 0.5f * std::sin(0.1f * static_cast<float>(i));
    blocker.renderMono(x.data(), x.data(), 20000);
    double mean = 0.0;
    // The decay constant is about 1 / (1 - r), roughly 350 samples, so after 15000 samples only
    // the sine remains, and its mean over 5000 samples is near zero.
    for (size_t i = 15000; i < x.size(); ++i) mean += x[i];
    EXPECT_NEAR(mean / 5000.0, 0.0, 2e-3);
}

TEST(DcBlockerTest, FlushesTinyTailsToZero) {
    // A tail below about 2^-42 rounds to exactly zero instead of going denormal.
    DcBlocker blocker;
    blocker.coefs.pole = kShowRates.dcCoef;
    blocker.reset();
    // 1e-13 lies below 2^-42 (about 2.3e-13), so the first output must flush to zero, while 1e-10
    // lies above it and must survive.
    float x = 1e-13f;
    float y = 0.0f;
    blocker.renderMono(&x, &y, 1);
    EXPECT_EQ(y, 0.0f);
    x = 1e-10f;
    // Reset between the two probes so the first sample leaves no state behind.
    blocker.reset();
    blocker.renderMono(&x, &y, 1);
    EXPECT_NE(y, 0.0f);
}

TEST(DcBlockerTest, StereoSidesAreIndependentAndMatchMono) {
    std::vector<float> left(300);
    std::vector<float> right(300);
    for (int32_t i = 0; i < 300; ++i) {
        // The left and right patterns differ in period and sign, so any crosstalk between sides
        // would change an exact comparison.
        left[i] = 0.2f + 0.01f * static_cast<float>(i % 7);
        right[i] = -0.7f * static_cast<float>(i % 3);
    }
    DcBlocker monoLeft;
    monoLeft.coefs.pole = kShowRates.dcCoef;
    DcBlocker monoRight;
    monoRight.coefs.pole = kShowRates.dcCoef;
    DcBlocker stereo;
    stereo.coefs.pole = kShowRates.dcCoef;
    monoLeft.reset();
    monoRight.reset();
    stereo.reset();
    std::vector<float> frames(600);
    for (int32_t i = 0; i < 300; ++i) {
        frames[2 * i] = left[i];
        frames[2 * i + 1] = right[i];
    }
    std::vector<float> out(600);
    stereo.renderStereo(frames.data(), out.data(), 300);
    stereo.reset();
    // Rendering again after reset, in place over the input frames, must give the same bits as the
    // out-of-place run.
    stereo.renderStereo(frames.data(), frames.data(), 300);  // in place gives the same
    EXPECT_EQ(frames, out);
    // Two mono blockers with the same pole act as the reference for each side. Exact equality
    // means the stereo path does the same arithmetic per side.
    monoLeft.renderMono(left.data(), left.data(), 300);
    monoRight.renderMono(right.data(), right.data(), 300);
    for (int32_t i = 0; i < 300; ++i) {
        ASSERT_EQ(out[2 * i], left[i]);
        ASSERT_EQ(out[2 * i + 1], right[i]);
    }
}

TEST(DcBlockerTest, StateCarriesAcrossBlocks) {
    DcBlocker whole;
    whole.coefs.pole = kShowRates.dcCoef;
    DcBlocker pieces;
    pieces.coefs.pole = kShowRates.dcCoef;
    whole.reset();
    pieces.reset();
    std::vector<float> x(256);
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::cos(0.05f * static_cast<float>(i)) + 0.1f;
    std::vector<float> a(256);
    std::vector<float> b(256);
    whole.renderMono(x.data(), a.data(), 256);
    // The split at 100 and 156 samples must give bit-identical output, so no state may be lost or
    // reset between calls.
    pieces.renderMono(x.data(), b.data(), 100);
    pieces.renderMono(x.data() + 100, b.data() + 100, 156);
    EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace synth
