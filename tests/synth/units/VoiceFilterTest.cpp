/*
 * Drives VoiceFilter through its parameter update and render loop at the 44100 Hz show rate. It
 * checks settled DC levels, ringing, stability, stride handling, and how state and coefficients
 * are kept. Modes 1 to 5 are state-variable shapes set by freq and damping, and modes 6 and 7 are
 * the ladder's low and high pass; 0 and 8 pass the input through. Modes 9 to 13 render the
 * state-variable shapes but keep freq and damping from the last update with a mode below 6. The
 * two families hold separate state, so switching modes leaves the other family's memory untouched.
 */
#include "synth/units/VoiceFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "synth/units/SynthMath.h"
#include "tests/synth/units/UnitRates.h"

namespace synth {
namespace {

// Cutoff value that gives the coefficient F = 0.5 at 44100 Hz (expCurve10 = 2^-1).
constexpr float kCutoffHalf = 115.2f;

// reset runs before setParams, so each test starts from cleared state. The params are mode, cutoff
// and resonance, in that order.
VoiceFilter makeFilter(float mode, float cutoff, float resonance) {
    VoiceFilter f;
    f.reset();
    const float params[kFilterParamCount] = {mode, cutoff, resonance};
    f.setParams(params, kShowRates);
    return f;
}

std::vector<float> constantInput(int32_t n, float value) {
    return std::vector<float>(static_cast<size_t>(n), value);
}

// A fixed seed makes the noise repeat, so exact-equality checks can compare two filters fed the
// same input.
std::vector<float> noiseInput(int32_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v) x = dist(gen);
    return v;
}

// Returns 0 for an empty range.
float peakAbs(const float* begin, const float* end) {
    float peak = 0.0f;
    for (const float* p = begin; p != end; ++p) peak = std::max(peak, std::fabs(*p));
    return peak;
}

TEST(VoiceFilterTest, LadderSettlesJustBelowSmallConstantInput) {
    // Resonance 0: k = 0, so the ladder passes DC, less the last stage's saturation.
    VoiceFilter lowPass = makeFilter(6.0f, kCutoffHalf, 0.0f);
    VoiceFilter highPass = makeFilter(7.0f, kCutoffHalf, 0.0f);
    std::vector<float> low = constantInput(4000, 0.1f);
    std::vector<float> high = low;
    lowPass.render(low.data(), low.data(), 4000);
    highPass.render(high.data(), high.data(), 4000);
    // The low pass settles just under the 0.1 input. The high pass is the input minus the low pass
    // to within 1e-7, so mode 7 is the complement of mode 6.
    EXPECT_NEAR(low.back(), 0.0996f, 5e-5f);
    EXPECT_LT(low.back(), 0.1f);
    EXPECT_NEAR(high.back(), 0.1f - low.back(), 1e-7f);
}

TEST(VoiceFilterTest, LadderResonanceFeedbackFollowsCutoffCompensation) {
    // At F = 0.5: f = 0.125, q = 0.875, k = 4 r (1 + 0.5 q (f + 5.6 q^2)).
    const VoiceFilter f = makeFilter(6.0f, kCutoffHalf, 64.0f);
    const float q = 0.875f;
    EXPECT_NEAR(f.coefs.stageInput, 0.2125f, 1e-6f);
    EXPECT_NEAR(f.coefs.stageFeedback, 0.575f, 1e-6f);
    EXPECT_NEAR(f.coefs.resonanceFeedback, 2.0f * (1.0f + 0.5f * q * (0.125f + 5.6f * q * q)),
                1e-5f);
}

TEST(VoiceFilterTest, LadderOscillatesOnItsOwnAtHighResonance) {
    // After one small kick the tail either dies away or keeps ringing at a
    // level the saturation bounds. At F = 0.5 the loop gain reaches 1 at
    // k = 6.23, between resonance 68 and 69.
    const struct {
        float resonance;
        bool rings;
    } cases[] = {{60.0f, false}, {67.0f, false}, {70.0f, true}, {77.0f, true}, {128.0f, true}};
    // The same scaling gives k of about 6.14 at resonance 67 and 6.41 at 70, either side of the
    // 6.23 threshold. The tail is the last 2000 of 20000 samples, about 0.41 to 0.45 s.
    for (const auto& c : cases) {
        VoiceFilter f = makeFilter(6.0f, kCutoffHalf, c.resonance);
        std::vector<float> x = constantInput(20000, 0.0f);
        // The kick is small, so any ringing left at the end comes from the feedback loop and not
        // from the input.
        x[0] = 0.01f;
        f.render(x.data(), x.data(), 20000);
        const float tail = peakAbs(x.data() + 18000, x.data() + 20000);
        if (c.rings) {
            EXPECT_GT(tail, 0.1f) << "resonance " << c.resonance;
            EXPECT_LT(tail, 2.0f) << "resonance " << c.resonance;
        } else {
            EXPECT_LT(tail, 1e-4f) << "resonance " << c.resonance;
        }
    }
}

TEST(VoiceFilterTest, StateVariableOutputsSettleOnDc) {
    const struct {
        float mode;
        float expected;
    } cases[] = {
        {1.0f, 0.5f},  // LowPass
        {2.0f, 0.0f},  // BandPass
        {3.0f, 0.0f},  // HighPass
        {4.0f, 0.5f},  // Notch
        {5.0f, 0.5f},  // Peak
    };
    for (const auto& c : cases) {
        // A held input of 0.5 passes DC through low pass, notch and peak, while band and high pass
        // settle to 0. 8000 samples give the filter time to settle.
        VoiceFilter f = makeFilter(c.mode, 64.0f, 32.0f);
        std::vector<float> x = constantInput(8000, 0.5f);
        f.render(x.data(), x.data(), 8000);
        EXPECT_NEAR(x.back(), c.expected, 1e-4f) << "mode " << c.mode;
    }
}

TEST(VoiceFilterTest, PeakAtResonanceZeroReturnsAboutTheInput) {
    // With D = 1 the peak output is the input plus F times the second
    // iteration's high-pass, so it follows the input closely at a low cutoff
    // and lifts the highs as the cutoff rises.
    const struct {
        float cutoff;
        float tolerance;
    } cases[] = {{0.0f, 2.5e-3f}, {32.0f, 1e-2f}};
    for (const auto& c : cases) {
        VoiceFilter f = makeFilter(5.0f, c.cutoff, 0.0f);
        // Resonance 0 gives damping 1, and resonance 128 gives damping 0, as checked below.
        EXPECT_EQ(f.coefs.damping, 1.0f);
        const std::vector<float> in = noiseInput(2000, 7);
        std::vector<float> out(in.size());
        f.render(in.data(), out.data(), 2000);
        for (size_t i = 0; i < in.size(); ++i) {
            ASSERT_NEAR(out[i], in[i], c.tolerance) << "cutoff " << c.cutoff << " sample " << i;
        }
    }
}

TEST(VoiceFilterTest, FullResonanceKeepsRingingAfterAnImpulse) {
    // A band pass with damping 0 has nothing draining its energy. The late peak must stay above
    // 90% of the early one, so one impulse keeps ringing.
    VoiceFilter f = makeFilter(2.0f, 64.0f, 128.0f);
    EXPECT_EQ(f.coefs.damping, 0.0f);
    std::vector<float> x = constantInput(20000, 0.0f);
    x[0] = 1.0f;
    f.render(x.data(), x.data(), 20000);
    const float early = peakAbs(x.data(), x.data() + 2000);
    const float late = peakAbs(x.data() + 18000, x.data() + 20000);
    EXPECT_GT(early, 0.01f);
    EXPECT_GT(late, 0.9f * early);
}

TEST(VoiceFilterTest, StateVariableStaysStableAtFullCutoff) {
    for (float mode : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}) {
        // At full cutoff and no resonance, 20000 noise samples must stay bounded by 10 in every
        // state-variable mode.
        VoiceFilter f = makeFilter(mode, 128.0f, 0.0f);
        std::vector<float> x = noiseInput(20000, 3);
        f.render(x.data(), x.data(), 20000);
        EXPECT_LT(peakAbs(x.data(), x.data() + x.size()), 10.0f) << "mode " << mode;
    }
}

TEST(VoiceFilterTest, BypassCopiesOrLeavesInPlace) {
    VoiceFilter f = makeFilter(0.0f, 64.0f, 64.0f);
    f.stride = 2;  // ignored by Bypass
    const std::vector<float> in = noiseInput(64, 11);
    std::vector<float> out(64, 0.0f);
    // With separate buffers Bypass copies the input to the output; in place it leaves the buffer
    // unchanged.
    f.render(in.data(), out.data(), 64);
    EXPECT_EQ(out, in);
    std::vector<float> inPlace = in;
    f.render(inPlace.data(), inPlace.data(), 64);
    EXPECT_EQ(inPlace, in);
    // Mode 8 renders as Bypass too.
    VoiceFilter eight = makeFilter(8.0f, 64.0f, 64.0f);
    eight.render(inPlace.data(), inPlace.data(), 64);
    EXPECT_EQ(inPlace, in);
}

TEST(VoiceFilterTest, ModesEightToThirteenKeepTheLastStateVariableCoefficients) {
    // Modes 9..13 render LowPass..Peak, but their update computes ladder
    // coefficients, so F and D stay as the last mode-below-6 update left them.
    const std::vector<float> in = noiseInput(512, 5);
    for (float mode : {9.0f, 10.0f, 11.0f, 12.0f, 13.0f}) {
        // The reference is updated once with the plain mode. f gets the same update, then a second
        // one in mode 9 to 13 with another cutoff and resonance. The outputs must still match bit
        // for bit.
        VoiceFilter reference = makeFilter(mode - 8.0f, 40.0f, 90.0f);
        VoiceFilter f = makeFilter(mode - 8.0f, 40.0f, 90.0f);
        const float later[kFilterParamCount] = {mode, 120.0f, 10.0f};
        f.setParams(later, kShowRates);
        EXPECT_EQ(f.coefs.freq, reference.coefs.freq);
        EXPECT_EQ(f.coefs.damping, reference.coefs.damping);
        std::vector<float> expected(512);
        std::vector<float> actual(512);
        reference.render(in.data(), expected.data(), 512);
        f.render(in.data(), actual.data(), 512);
        EXPECT_EQ(actual, expected) << "mode " << mode;
    }
    // Without an earlier state-variable update the coefficients are still zero.
    VoiceFilter fresh = makeFilter(9.0f, 120.0f, 10.0f);
    EXPECT_EQ(fresh.coefs.freq, 0.0f);
    EXPECT_EQ(fresh.coefs.damping, 0.0f);
}

TEST(VoiceFilterTest, FamiliesKeepTheirOwnState) {
    // Running the ladder in between must not disturb the state-variable filter.
    const std::vector<float> in = noiseInput(256, 9);
    VoiceFilter reference = makeFilter(1.0f, 50.0f, 40.0f);
    const float ladderParams[kFilterParamCount] = {6.0f, 80.0f, 60.0f};
    reference.setParams(ladderParams, kShowRates);  // ladder coefficients, F and D kept
    const float svfParams[kFilterParamCount] = {1.0f, 50.0f, 40.0f};
    reference.setParams(svfParams, kShowRates);
    // The copy carries state as well as coefficients, so both filters continue identically.
    VoiceFilter f = reference;
    std::vector<float> a(256);
    std::vector<float> b(256);
    std::vector<float> scratch(256);
    reference.render(in.data(), a.data(), 128);
    f.render(in.data(), b.data(), 128);
    f.setParams(ladderParams, kShowRates);
    // f runs 256 samples of ladder into scratch between its two state-variable blocks. Its second
    // block must still equal the reference's, which never left mode 1.
    f.render(in.data(), scratch.data(), 256);
    f.setParams(svfParams, kShowRates);
    reference.render(in.data() + 128, a.data() + 128, 128);
    f.render(in.data() + 128, b.data() + 128, 128);
    EXPECT_EQ(a, b);
}

TEST(VoiceFilterTest, StrideTwoFiltersEveryOtherValueOnly) {
    const std::vector<float> mono = noiseInput(300, 13);
    std::vector<float> interleaved(600);
    for (size_t i = 0; i < mono.size(); ++i) {
        interleaved[2 * i] = mono[i];
        interleaved[2 * i + 1] = 42.0f;
    }
    // Covers both families. With stride 2, render filters 300 values at even slots and leaves the
    // odd slots exactly 42.
    for (float mode : {1.0f, 3.0f, 6.0f, 7.0f}) {
        VoiceFilter monoFilter = makeFilter(mode, 70.0f, 50.0f);
        VoiceFilter strided = monoFilter;
        strided.stride = 2;
        std::vector<float> expected(300);
        monoFilter.render(mono.data(), expected.data(), 300);
        std::vector<float> buffer = interleaved;
        strided.render(buffer.data(), buffer.data(), 300);
        for (size_t i = 0; i < mono.size(); ++i) {
            // The filtered value at slot 2i must equal the mono filter's output i exactly.
            ASSERT_EQ(buffer[2 * i], expected[i]) << "mode " << mode;
            ASSERT_EQ(buffer[2 * i + 1], 42.0f) << "mode " << mode;
        }
    }
}

TEST(VoiceFilterTest, ResetClearsStateAndKeepsCoefficients) {
    VoiceFilter f = makeFilter(6.0f, 90.0f, 30.0f);
    const VoiceFilter fresh = f;
    std::vector<float> x = noiseInput(100, 17);
    f.stride = 2;
    // With stride 2, 50 values span all 100 slots, which fills ladder state for reset to clear.
    f.render(x.data(), x.data(), 50);
    f.reset();
    // reset puts stride back to 1 and zeroes ladder state, but keeps mode and coefficients.
    EXPECT_EQ(f.stride, 1);
    EXPECT_EQ(f.ladder.y4, 0.0f);
    EXPECT_EQ(f.ladder.xPrev, 0.0f);
    EXPECT_EQ(f.coefs.resonanceFeedback, fresh.coefs.resonanceFeedback);
    EXPECT_EQ(f.mode, 6);
}

}  // namespace
}  // namespace synth
