/*
 * Tests the oscillator unit. Each case builds an Oscillator through makeOscillator (reset, key
 * pitch, then the six parameters) and either checks derived fields such as increment, pulseWidth,
 * gain and noise damping, or renders it in 128-sample blocks and compares the samples with values
 * computed here. The phase is a 32-bit accumulator whose full wrap is one cycle. Many checks
 * therefore replay it next to the render: they start from the stored phase and add increment once
 * per sample. Band-limited output is checked against idealMean, a numeric average of the ideal
 * waveform over each sample's phase step. Every vector kernel available on the machine must
 * reproduce render bit for bit.
 */
#include "synth/units/Oscillator.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "synth/lanes/Lanes.h"
#include "synth/units/RateConstants.h"
#include "synth/units/SynthMath.h"
#include "tests/synth/units/UnitRates.h"

namespace synth {
namespace {

// One control block; renderFrames renders in blocks of this size, and several tests use it as a
// buffer length.
constexpr int32_t kFrame = 128;
// Dividing a phase or increment by this gives a cycle fraction, e.g. 12740060 * 44100 / 2^32 ≈
// 130.81 Hz.
constexpr double kCycle = 4294967296.0;  // 2^32

// Fields follow the order of the parameter array that setParams takes; the amplitude the tests
// expect is gain / 128, so 64 gives 0.5 and the default 128 gives 1.
struct OscSetup {
    float mode;
    float flags = 0.0f;
    float coarse = 64.0f;
    float fine = 64.0f;
    float shape = 64.0f;
    float gain = 128.0f;
};

// reset runs first, and keyPitch is set before setParams so that the increment setParams derives
// uses the requested key.
Oscillator makeOscillator(const OscSetup& s, float keyPitch = 60.0f, int32_t slot = 0) {
    Oscillator osc;
    osc.reset(slot);
    osc.keyPitch = keyPitch;
    const float params[kOscParamCount] = {s.mode, s.flags, s.coarse, s.fine, s.shape, s.gain};
    osc.setParams(params, kShowRates);
    return osc;
}

// Each block starts from a buffer filled with fill, so adding modes see it; with the default 0 an
// adding mode yields its own waveform.
std::vector<float> renderFrames(Oscillator& osc, int32_t frames, float fill = 0.0f) {
    std::vector<float> out;
    for (int32_t f = 0; f < frames; ++f) {
        std::array<float, kFrame> buffer;
        buffer.fill(fill);
        osc.render(buffer.data(), kFrame);
        out.insert(out.end(), buffer.begin(), buffer.end());
    }
    return out;
}

// Increment doubles every 12 semitones, whether they come from the key or from coarse (64 is no
// offset, so coarse 76 equals key + 12). The last two cases ask for more than 2^31 per sample and
// expect exactly 0x80000000.
TEST(OscillatorTest, PitchIncrements) {
    const struct {
        float keyPitch;
        float coarse;
        float fine;
        uint32_t expected;
    } cases[] = {
        {60.0f, 64.0f, 64.0f, 12740060u},              // 130.81 Hz
        {72.0f, 64.0f, 64.0f, 25480120u},              // an octave up doubles exactly
        {60.0f, 76.0f, 64.0f, 25480120u},              // coarse counts semitones
        {48.0f, 64.0f, 64.0f, 6370030u},               // an octave down
        {60.0f + 89.0f, 64.0f, 64.0f, 0x80000000u},    // beyond int32: half a cycle per sample
        {60.0f + 70.0f, 128.0f, 128.0f, 0x80000000u},  // same through coarse and fine
    };
    for (const auto& c : cases) {
        Oscillator osc =
            makeOscillator({.mode = 3, .coarse = c.coarse, .fine = c.fine}, c.keyPitch);
        EXPECT_EQ(osc.increment, c.expected) << "key " << c.keyPitch << " coarse " << c.coarse;
    }
}

TEST(OscillatorTest, KeySixtyNineSounds220HzAndFineIsAHundredTwentyEighthSemitone) {
    const Oscillator a = makeOscillator({.mode = 3}, 69.0f);
    // Converts increment back to Hz at 44.1 kHz; key 69 sits 9 semitones above 130.81 Hz, and
    // 130.81 * 2^(9/12) ≈ 220.
    EXPECT_NEAR(a.increment * 44100.0 / kCycle, 220.0, 0.01);

    // fine 0 is half a semitone down: the same as key 59.5.
    const Oscillator b = makeOscillator({.mode = 3, .fine = 0.0f}, 60.0f);
    const Oscillator c = makeOscillator({.mode = 3}, 59.5f);
    // Fine moves 1/128 semitone per step from 64, so fine 0 is -64/128 = -0.5 semitone, and exact
    // equality means both routes give the same increment.
    EXPECT_EQ(b.increment, c.increment);
}

TEST(OscillatorTest, UpdatePitchFollowsANewKey) {
    Oscillator osc = makeOscillator({.mode = 3}, 60.0f);
    osc.keyPitch = 72.0f;
    // updatePitch recomputes increment from the changed keyPitch without setParams; key 72 is an
    // octave up, twice 12740060.
    osc.updatePitch(kShowRates);
    EXPECT_EQ(osc.increment, 25480120u);
}

TEST(OscillatorTest, PulseShapeEdgeCases) {
    const float g = 0.5f;
    const struct {
        float shape;
        uint32_t pulseWidth;
    } constant[] = {
        {0.0f, 0u}, {128.0f, 0u},  // 2^31 converts out of range and doubles to 0
    };
    for (const auto& c : constant) {
        Oscillator osc = makeOscillator({.mode = 2, .shape = c.shape, .gain = 64.0f});
        EXPECT_EQ(osc.pulseWidth, c.pulseWidth);
        // With width 0 no phase lies below the width, so every sample is the low level -g, with g
        // = 0.5 at gain 64.
        for (float v : renderFrames(osc, 4)) ASSERT_EQ(v, -g) << "shape " << c.shape;
    }
}

TEST(OscillatorTest, PulseShape64IsASquareWithOneSampleTransitions) {
    const float g = 0.5f;
    Oscillator osc = makeOscillator({.mode = 2, .shape = 64.0f, .gain = 64.0f}, 57.3f);
    EXPECT_EQ(osc.pulseWidth, 0x80000000u);
    // The first sample belongs to the stored phase and covers the step from one increment before
    // it; each later sample advances by increment.
    uint32_t phase = osc.phase;
    const std::vector<float> out = renderFrames(osc, 200);
    int transitions = 0;
    double sum = 0.0;
    for (float v : out) {
        const uint32_t previous = phase - osc.increment;
        // A sample straddles an edge when previous and phase fall on opposite sides of half a
        // cycle, which catches both the mid-cycle drop and the wrap. Edge samples must lie between
        // the levels, and all others are exactly +g below half a cycle and -g above it.
        const bool edge = (previous < 0x80000000u) != (phase < 0x80000000u);
        if (edge) {
            ++transitions;
            EXPECT_GE(v, -g);
            EXPECT_LE(v, g);
        } else {
            EXPECT_EQ(v, phase < 0x80000000u ? g : -g);
        }
        sum += v;
        phase += osc.increment;
    }
    // Key 57.3 is about 112 Hz, so 25600 samples hold about 65 cycles, roughly 130 edge samples,
    // and the symmetric square averages near 0.
    EXPECT_GT(transitions, 100);
    EXPECT_NEAR(sum / out.size(), 0.0, 0.01);
}

// Mean of the ideal waveform over (previous, current] phase fraction, by fine
// numeric integration; the band-limited outputs must equal it.
double idealMean(bool pulse, double g, double w, double current, double dt) {
    // Midpoint rule over kSteps sub-steps of (current - dt, current]; floor folds each point back
    // into [0, 1) when the step crosses the wrap.
    constexpr int kSteps = 4000;
    double sum = 0.0;
    for (int k = 0; k < kSteps; ++k) {
        double p = current - dt + dt * (k + 0.5) / kSteps;
        p -= std::floor(p);
        if (pulse) {
            sum += p < w ? g : -g;
        } else {
            // The triangle rises from -g at phase 0 to +g at w, then falls back to -g at 1; this
            // branch divides by w only when p < w, so it is never reached with w = 0.
            sum += p < w ? -g + 2.0 * g * p / w : g - 2.0 * g * (p - w) / (1.0 - w);
        }
    }
    return sum / kSteps;
}

TEST(OscillatorTest, BandLimitedOutputsAreTheMeanOfTheIdealWaveform) {
    const struct {
        float mode;
        float shape;
        float keyPitch;
    } cases[] = {
        {1, 64.0f, 60.0f},   {1, 0.0f, 72.0f},    {1, 127.0f, 67.0f}, {1, 8.0f, 121.0f},
        {1, 120.0f, 121.0f}, {1, 30.0f, 100.0f},  {2, 64.0f, 60.0f},  {2, 8.0f, 121.0f},
        {2, 120.0f, 121.0f}, {2, 100.0f, 100.0f}, {2, 1.0f, 110.0f},
    };
    // Every reachable row of the edge table (prev < edge, wrapped, current < edge).
    std::array<int, 8> rowsSeen{};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "mode " << c.mode << " shape " << c.shape << " key " << c.keyPitch);
        Oscillator osc =
            makeOscillator({.mode = c.mode, .shape = c.shape, .gain = 100.0f}, c.keyPitch);
        // The amplitude that gain 100 gives, by the same gain / 128 rule.
        const double g = 100.0 / 128.0;
        const double w = phaseFraction(osc.pulseWidth);
        const double dt = phaseFraction(osc.increment);
        uint32_t phase = osc.phase;
        const std::vector<float> out = renderFrames(osc, 8);
        for (float v : out) {
            const uint32_t previous = phase - osc.increment;
            // Row bits: 4 means previous is below the width, 2 means the step wrapped (phase <
            // increment), and 1 means the current phase is below the width.
            rowsSeen[(previous < osc.pulseWidth ? 4 : 0) | (phase < osc.increment ? 2 : 0) |
                     (phase < osc.pulseWidth ? 1 : 0)]++;
            const double expected = idealMean(c.mode == 2, g, w, phaseFraction(phase), dt);
            // The tolerance covers float output against a 4000-step numeric mean.
            ASSERT_NEAR(v, expected, 2e-3) << "phase " << phase;
            phase += osc.increment;
        }
    }
    // Rows 0b001 and 0b110 are left out: 0b001 needs the phase to fall without wrapping, and 0b110
    // needs a step longer than a whole cycle.
    for (int row : {0b000, 0b101, 0b100, 0b011, 0b010, 0b111}) {
        EXPECT_GT(rowsSeen[row], 0) << "row " << row;
    }
}

TEST(OscillatorTest, SkewTriangleShapesAreSawsAndTriangle) {
    // Shape 0 falls from +g to -g over the cycle; 64 is symmetric.
    Oscillator saw = makeOscillator({.mode = 1, .shape = 0.0f}, 36.0f);
    const std::vector<float> s = renderFrames(saw, 2);
    // Key 36 is about 32.7 Hz, so the falling saw at g = 1 is still near +1 after one sample, and
    // sample 40 is lower than sample 20.
    EXPECT_GT(s[1], 0.95f);
    EXPECT_LT(s[40], s[20]);

    Oscillator tri = makeOscillator({.mode = 1, .shape = 64.0f}, 36.0f);
    // Shape 64 gives a width of half a cycle, a symmetric triangle.
    EXPECT_EQ(tri.pulseWidth, 0x80000000u);
    float low = 1.0f, high = -1.0f;
    for (float v : renderFrames(tri, 20)) {
        low = std::fmin(low, v);
        high = std::fmax(high, v);
    }
    // At 32.7 Hz the per-sample averaging barely rounds the corners, so the extremes stay within
    // 0.01 of ±1.
    EXPECT_NEAR(low, -1.0f, 0.01f);
    EXPECT_NEAR(high, 1.0f, 0.01f);
}

TEST(OscillatorTest, SineStartsAtZeroAndPeaksAtAQuarter) {
    Oscillator osc = makeOscillator({.mode = 3, .gain = 64.0f});
    std::array<float, 1> one{};
    osc.render(one.data(), 1);
    // After reset the phase is 0, and the first sample uses the stored phase, so the output is sin
    // 0, exactly 0.
    EXPECT_EQ(one[0], 0.0f);

    // A quarter cycle, where the sine peaks at g = 0.5.
    osc.phase = 0x40000000u;
    one[0] = 0.0f;
    osc.render(one.data(), 1);
    EXPECT_NEAR(one[0], 0.5f, 1e-5f);

    osc.phase = 0;
    uint32_t phase = 0;
    for (float v : renderFrames(osc, 4)) {
        // Same replay as elsewhere: sample i sits at phase i * increment.
        EXPECT_NEAR(v, 0.5 * std::sin(2.0 * 3.141592653589793 * (phase / kCycle)), 1e-4);
        phase += osc.increment;
    }
}

TEST(OscillatorTest, PhaseModOverSilentSineIsAPlainSine) {
    Oscillator carrier = makeOscillator({.mode = 3, .gain = 0.0f}, 64.0f);
    Oscillator modulated = makeOscillator({.mode = 5, .gain = 90.0f}, 64.0f);
    Oscillator reference = makeOscillator({.mode = 3, .gain = 90.0f}, 64.0f);
    for (int f = 0; f < 10; ++f) {
        std::array<float, kFrame> voice{};
        std::array<float, kFrame> plain{};
        carrier.render(voice.data(), kFrame);
        // The zero-gain carrier leaves the buffer at 0, so the phase-modulation mode runs
        // unshifted and must match the plain sine.
        modulated.render(voice.data(), kFrame);
        reference.render(plain.data(), kFrame);
        for (int i = 0; i < kFrame; ++i) ASSERT_NEAR(voice[i], plain[i], 2e-4f) << i;
    }
}

TEST(OscillatorTest, PhaseModShiftsByTheEarlierSlotsAndReplacesThem) {
    // A buffer of -0.25 shifts the phase by half a cycle: the sine comes out inverted,
    // and the -0.25 itself is not kept. -0.75 gives a negative argument, folded.
    for (float earlier : {-0.25f, 0.25f, -0.75f}) {
        Oscillator pm = makeOscillator({.mode = 5}, 60.0f);
        Oscillator sine = makeOscillator({.mode = 3}, 60.0f);
        std::array<float, kFrame> voice;
        voice.fill(earlier);
        std::array<float, kFrame> plain{};
        pm.render(voice.data(), kFrame);
        sine.render(plain.data(), kFrame);
        // At two cycles per unit of buffer, 0.25 and -0.75 shift by +0.5 and -1.5 cycles, both odd
        // half cycles, so every case expects the inverted sine.
        for (int i = 0; i < kFrame; ++i) ASSERT_NEAR(voice[i], -plain[i], 3e-4f) << earlier;
    }
}

TEST(OscillatorTest, CombiningWithTheBuffer) {
    // Pulse with shape 0 is a constant -gain; aux modes read 0.6 g (L + R).
    const std::array<float, 2 * kFrame> busA = [] {
        std::array<float, 2 * kFrame> b;
        for (int i = 0; i < kFrame; ++i) {
            b[2 * i] = 0.25f;
            b[2 * i + 1] = 0.5f;
        }
        return b;
    }();
    std::array<float, 2 * kFrame> busB{};
    busB.fill(-1.0f);
    const struct {
        float mode;
        float flags;
        float before;
        float after;
    } cases[] = {
        {2, 0, 0.3f, 0.3f - 0.5f},          // add
        {2, 1, 0.0f, 0.0f},                 // ring on a cleared buffer: silence
        {2, 1, 0.3f, 0.3f * -0.5f},         // ring on the sum so far
        {2, 3, 0.3f, 0.3f * -0.5f},         // only bit 0 is the ring flag
        {6, 0, 0.3f, 0.6f * 0.5f * 0.75f},  // aux A replaces
        {6, 1, 0.3f, 0.3f * (0.6f * 0.5f * 0.75f)},
        {7, 0, 0.3f, 0.6f * 0.5f * -2.0f},   // aux B
        {15, 0, 0.3f, 0.6f * 0.5f * -2.0f},  // mode counts modulo 8
        {0, 1, 0.3f, 0.3f},                  // off leaves the buffer alone
        {8, 0, 0.3f, 0.3f},
    };
    // Gain 64 gives g = 0.5, and shape 0 makes the pulse a constant -0.5, so each expected value
    // is a plain sum or product.
    for (const auto& c : cases) {
        Oscillator osc =
            makeOscillator({.mode = c.mode, .flags = c.flags, .shape = 0.0f, .gain = 64.0f});
        std::array<float, kFrame> buffer;
        buffer.fill(c.before);
        // The two extra arguments are the interleaved stereo buses that aux modes 6 and 7 read.
        osc.render(buffer.data(), kFrame, busA.data(), busB.data());
        for (float v : buffer)
            ASSERT_FLOAT_EQ(v, c.after) << "mode " << c.mode << " flags " << c.flags;
    }
}

TEST(OscillatorTest, AuxModeWithoutABusIsSilent) {
    Oscillator osc = makeOscillator({.mode = 6});
    std::array<float, kFrame> buffer;
    buffer.fill(0.3f);
    osc.render(buffer.data(), kFrame);
    // With no bus the aux mode writes zeros, overwriting the 0.3 instead of keeping or adding to
    // it.
    for (float v : buffer) ASSERT_EQ(v, 0.0f);
}

TEST(OscillatorTest, OffLeavesThePhaseAndOtherModesRunIt) {
    for (float mode : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}) {
        Oscillator osc = makeOscillator({.mode = mode});
        osc.phase = 12345u;
        std::array<float, kFrame> buffer{};
        osc.render(buffer.data(), kFrame);
        // Every mode but off advances the phase by increment per sample, including noise and the
        // aux modes; unsigned arithmetic keeps the sum modular.
        const uint32_t expected = mode == 0.0f ? 12345u : 12345u + kFrame * osc.increment;
        EXPECT_EQ(osc.phase, expected) << "mode " << mode;
    }
}

TEST(OscillatorTest, SplitRenderContinuesExactly) {
    // State written back after a call must continue the waveform sample for sample.
    for (float mode : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f}) {
        Oscillator whole = makeOscillator({.mode = mode, .shape = 40.0f}, 95.0f);
        // The copy is taken before any render, so both start from identical state.
        Oscillator split = whole;
        std::array<float, kFrame> a{};
        std::array<float, kFrame> b{};
        whole.render(a.data(), kFrame);
        split.render(b.data(), 50);
        split.render(b.data() + 50, kFrame - 50);
        // Exact equality: the state stored after 50 samples must carry on the waveform with no
        // drift.
        for (int i = 0; i < kFrame; ++i) ASSERT_EQ(a[i], b[i]) << "mode " << mode << " i " << i;
    }
}

TEST(OscillatorTest, NoiseIsReproduciblePerSlot) {
    Oscillator first = makeOscillator({.mode = 4, .shape = 0.0f}, 60.0f, 1);
    Oscillator second = makeOscillator({.mode = 4, .shape = 0.0f}, 80.0f, 1);  // key is ignored
    Oscillator other = makeOscillator({.mode = 4, .shape = 0.0f}, 60.0f, 2);
    const std::vector<float> a = renderFrames(first, 8);
    const std::vector<float> b = renderFrames(second, 8);
    const std::vector<float> c = renderFrames(other, 8);
    EXPECT_EQ(a, b);
    // The slot, not the key, selects the noise sequence.
    EXPECT_NE(a, c);

    first.reset(1);
    // reset with the same slot reseeds, so the sequence repeats exactly.
    EXPECT_EQ(renderFrames(first, 8), a);

    // Shape 0 is nearly white: centred, unit-ish spread, no runaway.
    double sum = 0.0, sumSquares = 0.0;
    for (float v : a) {
        sum += v;
        sumSquares += v * v;
        ASSERT_LT(std::fabs(v), 4.0f);
    }
    EXPECT_NEAR(sum / a.size(), 0.0, 0.1);
    EXPECT_GT(sumSquares / a.size(), 0.05);
}

TEST(OscillatorTest, ResonantNoiseStaysBounded) {
    // Shape 128 removes the damping; the band around the coarse/fine frequency rings
    // but the filter must not blow up over a few seconds.
    Oscillator osc = makeOscillator({.mode = 4, .coarse = 40.0f, .shape = 128.0f, .gain = 16.0f});
    // Shape 128 must give damping of exactly 0.
    EXPECT_EQ(osc.noise.damping, 0.0f);
    for (float v : renderFrames(osc, 1000)) ASSERT_TRUE(std::isfinite(v));
}

TEST(OscillatorTest, ResetSeedsAndClearsOnlyPhaseAndNoise) {
    Oscillator osc = makeOscillator({.mode = 2, .shape = 10.0f, .gain = 50.0f}, 70.0f);
    renderFrames(osc, 3);
    const uint32_t increment = osc.increment;
    osc.reset(2);
    EXPECT_EQ(osc.phase, 0u);
    // reset(2) must set this fixed seed value.
    EXPECT_EQ(osc.noiseSeed, 0xD3ADC0DEu);
    EXPECT_EQ(osc.noiseState.low, 0.0f);
    EXPECT_EQ(osc.noiseState.band, 0.0f);
    EXPECT_EQ(osc.increment, increment);
    // The parameters survive reset: increment and gain (50 / 128) are unchanged.
    EXPECT_EQ(osc.gain, 50.0f / 128.0f);
}

// The lane kernel against render on every waveform it takes, at pitches and
// shapes that reach each piece of the band-limited waveforms: plain rises and
// falls, the edge, the wrap, and both within one sample (a step longer than
// the pulse or the rest of the cycle), added and ringing, over block lengths
// that are and are not whole vectors.
TEST(OscillatorTest, LaneKernelsGiveTheBitsOfRender) {
    // An AVX-512 machine also runs the AVX2 kernels; tables the machine cannot run stay null and
    // are skipped.
    const bool avx2 = bestLanePath() == LanePath::Avx2 || bestLanePath() == LanePath::Avx512;
    const bool avx512 = bestLanePath() == LanePath::Avx512;
    const LaneKernels* tables[] = {sse2LaneKernels(), avx2 ? avx2LaneKernels() : nullptr,
                                   avx512 ? avx512LaneKernels() : nullptr};
    const float modes[] = {1.0f, 2.0f, 3.0f};
    const float shapes[] = {0.0f, 1.0f, 40.0f, 64.0f, 127.0f, 128.0f};
    const float keys[] = {20.0f, 69.0f, 120.0f, 133.0f, 140.0f};
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    int32_t corners = 0;  // blocks that reached the edge or the wrap
    for (const LaneKernels* kernels : tables) {
        if (kernels == nullptr) continue;
        for (float mode : modes) {
            for (float shape : shapes) {
                for (float key : keys) {
                    for (float flags : {0.0f, 1.0f}) {
                        SCOPED_TRACE(testing::Message()
                                     << "width " << kernels->width << " mode " << mode << " shape "
                                     << shape << " key " << key << " flags " << flags);
                        Oscillator reference =
                            makeOscillator({mode, flags, 64.0f, 64.0f, shape, 100.0f}, key);
                        // A random start phase puts blocks at varied points relative to the edge
                        // and the wrap.
                        reference.phase = static_cast<uint32_t>(gen());
                        // lane starts as an identical copy, and each object then carries its own
                        // phase across the successive block lengths.
                        Oscillator lane = reference;
                        // Lengths below, equal to and past whole vectors of 4, 8 or 16 floats.
                        for (int32_t n : {1, 3, 8, 13, 64, 101}) {
                            std::vector<float> expected(static_cast<size_t>(n));
                            // Random prior contents exercise the adding path (flags 0) and the
                            // ringing path (flags 1).
                            for (float& x : expected) x = sample(gen);
                            std::vector<float> got = expected;
                            const uint32_t before = reference.phase;
                            reference.render(expected.data(), n);
                            // The kernel must report that it took the block.
                            ASSERT_TRUE(kernels->oscillator(lane, got.data(), n));
                            ASSERT_EQ(std::memcmp(got.data(), expected.data(),
                                                  sizeof(float) * static_cast<size_t>(n)),
                                      0)
                                << n << " samples";
                            ASSERT_EQ(lane.phase, reference.phase);
                            const uint64_t travelled = static_cast<uint64_t>(reference.increment) *
                                                       static_cast<uint64_t>(n);
                            // Unsigned -before is 2^32 - before, the distance to the next wrap; a
                            // block that travels that far counts as a corner.
                            corners += travelled >= static_cast<uint64_t>(-before) ? 1 : 0;
                        }
                    }
                }
            }
        }
    }
    EXPECT_GT(corners, 0);
}

}  // namespace
}  // namespace synth
