/*
 * Drives the compressor through a fixture that attaches an external float buffer, holding the
 * look-ahead line and then the RMS history, and resets the unit. setParams takes nine values in
 * the order of CompParams and sets the mode word, restarting the detectors when it changes; render
 * then works on interleaved stereo in place, in chunks of at most kFrame frames, writing
 * per-sample detector levels to a scratch buffer. The tests pin the mode word, bypass, gain curve,
 * look-ahead delay, makeup, gain smoothing, each detector, and what a mode change and reset keep
 * or clear.
 */
#include "synth/units/Compressor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace synth {
namespace {

constexpr int32_t kFrame = 128;
constexpr float kQuarter = 0.25f;  // threshold at value 64

// The defaults give a linked peak limiter: threshold 64 (T = 0.25), ratio 128, instant attack and
// release, and makeup 64, which leaves the level unchanged. Designated initializers in the tests
// override only the fields they name, and must name them in declaration order.
struct CompParams {
    float mode = 1.0f;  // peak
    float stereo = 0.0f;
    float normalise = 0.0f;
    float lookAhead = 0.0f;
    float threshold = 64.0f;  // T = 0.25
    float ratio = 128.0f;
    float attack = 0.0f;  // coefficient 1: immediate
    float release = 0.0f;
    float makeup = 64.0f;
};

class CompressorTest : public ::testing::Test {
  protected:
    // The lines start with a nonzero fill, so reset's clearing and any write render makes show up
    // in the comparisons.
    CompressorTest() : lines(kCompressorLineFloats, 9.0f), scratch(2 * kFrame, 0.0f) {
        // The lines are attached before reset, so reset clears them too.
        comp.attachLines(lines.data());
        comp.reset();
    }

    void set(const CompParams& p) {
        // The array order must match what setParams reads; CompParams lists its fields in the same
        // order.
        const float params[kCompressorParamCount] = {p.mode,      p.stereo,    p.normalise,
                                                     p.lookAhead, p.threshold, p.ratio,
                                                     p.attack,    p.release,   p.makeup};
        comp.setParams(params);
    }

    void render(std::vector<float>& frames) {
        const int32_t n = static_cast<int32_t>(frames.size() / 2);
        // Chunks of at most kFrame frames: 300 frames go as 128, 128 and 44. Each chunk rewrites
        // scratch, so afterwards it holds levels from the last chunk only.
        for (int32_t start = 0; start < n; start += kFrame) {
            comp.render(frames.data() + 2 * start, std::min(kFrame, n - start), scratch.data());
        }
    }

    std::vector<float> lines;
    std::vector<float> scratch;
    Compressor comp;
};

std::vector<float> constantFrames(int32_t frames, float left, float right) {
    std::vector<float> x(2 * static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i) {
        x[2 * i] = left;
        x[2 * i + 1] = right;
    }
    return x;
}

TEST_F(CompressorTest, ModeWordFromModeAndStereo) {
    const struct {
        float mode;
        float stereo;
        int32_t word;
    } cases[] = {
        {0.0f, 0.0f, 5},                   // off
        {0.0f, 1.0f, 7},                   // off
        {1.0f, 0.0f, 0},                   // LinkedPeak
        {2.0f, 0.0f, 1},                   // LinkedRms
        {1.0f, 1.0f, 2},                   // StereoPeak
        {2.0f, 1.0f, 3},                   // StereoRms
        {3.0f, 0.0f, 0},                   // the pattern repeats through the AND with 5
        {4.0f, 0.0f, 1}, {5.0f, 0.0f, 4},  // off
        {8.0f, 1.0f, 7},                   // off
        {9.0f, 0.0f, 0}, {2.6f, 0.0f, 0},  // modulated value rounds to 3: peak
    };
    // A stereo value of 1 adds 2 to the word: mode 1 gives 0 and 2, mode 2 gives 1 and 3, and off
    // gives 5 and 7.
    for (const auto& c : cases) {
        set({.mode = c.mode, .stereo = c.stereo});
        EXPECT_EQ(comp.modeWord, c.word) << c.mode << " " << c.stereo;
    }
}

TEST_F(CompressorTest, ModeZeroLeavesSignalAndStateUntouched) {
    set({.mode = 0.0f});
    const Compressor before = comp;
    const std::vector<float> linesBefore = lines;
    // Values far past 1 show that off does not even clip.
    std::vector<float> x = constantFrames(500, 3.0f, -2.0f);
    const std::vector<float> original = x;
    render(x);
    EXPECT_EQ(x, original);
    EXPECT_EQ(lines, linesBefore);
    EXPECT_EQ(comp.left.gain, before.left.gain);
    EXPECT_EQ(comp.left.peak, before.left.peak);
    EXPECT_EQ(comp.lookAheadIndex, before.lookAheadIndex);
}

TEST_F(CompressorTest, LimitingBringsASteadyPeakToTheThreshold) {
    // Ratio 128, threshold 64 (T = 0.25), attack and release 0 (coefficients 1).
    set({});
    std::vector<float> x = constantFrames(300, 1.0f, 1.0f);
    render(x);
    // Index 0 is the first output of a one-sample look-ahead line; every later frame is the input
    // of 1 brought down to T = 0.25 exactly, bit for bit.
    EXPECT_EQ(x[0], 0.0f);  // the look-ahead line starts silent
    for (int32_t i = 1; i < 300; ++i) {
        ASSERT_EQ(x[2 * i], kQuarter) << i;
        ASSERT_EQ(x[2 * i + 1], kQuarter) << i;
    }
}

TEST_F(CompressorTest, RatioSetsTheSlopeAboveThreshold) {
    const struct {
        float ratio;
        float in;
        float out;
    } cases[] = {
        {0.0f, 0.75f, 0.75f},      // no compression
        {64.0f, 0.75f, 0.375f},    // s = 0.5: 3T becomes 1.5T
        {128.0f, 0.75f, 0.25f},    // limiting
        {128.0f, 0.2f, 0.2f},      // below threshold: untouched
        {64.0f, -0.75f, -0.375f},  // the detector sees the magnitude
    };
    // Each case starts from reset, and frame 49 is read once the detector has settled. With ratio
    // 64 the slope is 0.5: 0.75 is 2T above threshold, halved to T, which gives 1.5T = 0.375.
    for (const auto& c : cases) {
        comp.reset();
        set({.ratio = c.ratio});
        std::vector<float> x = constantFrames(50, c.in, c.in);
        render(x);
        EXPECT_NEAR(x[2 * 49], c.out, 1e-6f) << c.ratio << " " << c.in;
    }
}

TEST_F(CompressorTest, LookAheadDelaysByDPlusOne) {
    const struct {
        float value;
        int32_t delay;
    } cases[] = {{0.0f, 1}, {1.0f, 45}, {128.0f, 5646}};
    // Ratio 0 leaves the gain at unity, so the impulse comes through unchanged; 6000 frames cover
    // the longest delay of 5646.
    for (const auto& c : cases) {
        comp.reset();
        set({.lookAhead = c.value, .ratio = 0.0f});
        std::vector<float> x(2 * 6000, 0.0f);
        x[0] = 0.5f;
        x[1] = -0.5f;
        render(x);
        for (int32_t i = 0; i < 6000; ++i) {
            // Every frame but the delayed one must be exactly 0, so the impulse is neither smeared
            // nor doubled.
            const float expected = i == c.delay ? 0.5f : 0.0f;
            ASSERT_EQ(x[2 * i], expected) << c.value << " " << i;
            ASSERT_EQ(x[2 * i + 1], -expected) << c.value << " " << i;
        }
    }
}

TEST_F(CompressorTest, MakeupAndNormalise) {
    const struct {
        float makeup;
        float normalise;
        float out;  // for a 0.1 input, no compression
    } cases[] = {
        {64.0f, 0.0f, 0.1f},  {80.0f, 0.0f, 0.2f},  // +1 octave
        {48.0f, 0.0f, 0.05f}, {64.0f, 1.0f, 0.4f},  // divided by T = 0.25
        {80.0f, 1.0f, 0.8f},
    };
    // Makeup moves an octave per 16 steps: 80 doubles 0.1 to 0.2 and 48 halves it. Normalise
    // divides by T: 0.1 / 0.25 = 0.4, and with makeup 80 that becomes 0.8.
    for (const auto& c : cases) {
        comp.reset();
        set({.normalise = c.normalise, .ratio = 0.0f, .makeup = c.makeup});
        std::vector<float> x = constantFrames(10, 0.1f, 0.1f);
        render(x);
        // Frame 5 is past the one-sample delay.
        EXPECT_NEAR(x[2 * 5], c.out, 1e-6f) << c.makeup << " " << c.normalise;
    }
}

TEST_F(CompressorTest, FirstModeWordZeroStartsGainsAtZero) {
    // After reset the previous mode word is 0, so LinkedPeak skips the restart
    // and both gains rise from 0 with the release coefficient.
    set({.release = 64.0f});  // 2^-8 per sample
    EXPECT_EQ(comp.left.gain, 0.0f);
    std::vector<float> x = constantFrames(1, 0.01f, 0.01f);
    render(x);
    // Input 0.01 is below T, so the target is 1: one sample at 2^-8 of the gap takes the gain from
    // 0 to 1/256.
    EXPECT_FLOAT_EQ(comp.left.gain, 1.0f / 256.0f);
    EXPECT_FLOAT_EQ(comp.right.gain, 1.0f / 256.0f);

    // Any other mode word restarts at unity gain.
    comp.reset();
    set({.mode = 2.0f, .release = 64.0f});
    // setParams alone restarts the gains, before any render.
    EXPECT_EQ(comp.left.gain, 1.0f);
    EXPECT_EQ(comp.right.gain, 1.0f);
}

TEST_F(CompressorTest, AttackSmoothsTheGainDown) {
    // Attack 64: the gain approaches its target by 2^-6 of the gap per sample.
    set({.mode = 2.0f, .stereo = 1.0f});  // word change: gains at 1
    set({.mode = 1.0f, .stereo = 1.0f, .attack = 64.0f});
    ASSERT_EQ(comp.left.gain, 1.0f);
    std::vector<float> x = constantFrames(100, 1.0f, 1.0f);
    render(x);
    // The target gain is 0.25 for an input four times T under limiting; the gap of 0.75 shrinks by
    // 63/64 each sample, so after 100 samples the gain is about 0.25 + 0.75 * 0.207 = 0.405.
    const float expected = 0.25f + 0.75f * std::pow(1.0f - 1.0f / 64.0f, 100.0f);
    EXPECT_NEAR(comp.left.gain, expected, 1e-5f);
}

TEST_F(CompressorTest, DetectorsMeasurePeakOrRmsLinkedOrPerSide) {
    // DC of 0.5 left and -0.25 right; levels are relative to T = 0.25.
    const struct {
        float mode;
        float stereo;
        float left;
        float right;
    } cases[] = {
        {1.0f, 0.0f, 0.5f, 0.5f},  // LinkedPeak: |(0.5 - 0.25) / 2| / T
        {2.0f, 0.0f, 0.5f, 0.5f},  // LinkedRms
        {1.0f, 1.0f, 2.0f, 1.0f},  // StereoPeak
        {2.0f, 1.0f, 2.0f, 1.0f},  // StereoRms
    };
    for (const auto& c : cases) {
        comp.reset();
        set({.mode = c.mode, .stereo = c.stereo});
        // Window plus 256 frames fill the RMS history, where the RMS of DC equals its magnitude,
        // so the peak and RMS rows expect the same levels: per side 0.5 / 0.25 = 2 and 0.25 / 0.25
        // = 1.
        std::vector<float> x = constantFrames(kCompressorRmsWindow + 256, 0.5f, -0.25f);
        render(x);
        // scratch holds the last chunk's levels, relative to T; this reads its last frame.
        EXPECT_NEAR(scratch[2 * (kFrame - 1)], c.left, 1e-3f) << c.mode << " " << c.stereo;
        EXPECT_NEAR(scratch[2 * (kFrame - 1) + 1], c.right, 1e-3f) << c.mode << " " << c.stereo;
    }
}

TEST_F(CompressorTest, RmsLevelBuildsUpOverTheWindow) {
    set({.mode = 2.0f});
    std::vector<float> x = constantFrames(kCompressorRmsWindow / 4, 0.5f, 0.5f);
    render(x);
    // A quarter of the window filled: sqrt(1/4) of the full level 2.
    EXPECT_NEAR(scratch[2 * (kFrame - 1)], 1.0f, 1e-3f);
}

TEST_F(CompressorTest, StereoDetectorLeavesTheQuietSideAlone) {
    set({.mode = 1.0f, .stereo = 1.0f});
    std::vector<float> x = constantFrames(100, 1.0f, 0.1f);
    render(x);
    // Left is limited to T; right at 0.1 stays below T and keeps unity gain, since each side has
    // its own detector.
    EXPECT_NEAR(x[2 * 99], 0.25f, 1e-6f);
    EXPECT_NEAR(x[2 * 99 + 1], 0.1f, 1e-6f);
}

TEST_F(CompressorTest, SilentPeakEnvelopeSettlesAtTheOffsetFloor) {
    // 0.9998 e + 2^-18 converges to 2^-18 / 0.0002, about 0.019, not to 0.
    set({.mode = 1.0f, .stereo = 1.0f});
    std::vector<float> x = constantFrames(100000, 0.0f, 0.0f);
    render(x);
    EXPECT_NEAR(comp.left.peak, 0.019073f, 2e-4f);
    EXPECT_NEAR(comp.right.peak, 0.019073f, 2e-4f);
}

TEST_F(CompressorTest, NegativeRmsSumGivesLevelZero) {
    // Rounding can leave a running sum just below zero when the input falls silent.
    set({.mode = 2.0f, .stereo = 1.0f});
    comp.left.rmsSum = -1e-3f;
    comp.right.rmsSum = -1e-3f;
    std::vector<float> x = constantFrames(kFrame, 0.0f, 0.0f);
    render(x);
    // Both the levels and the output must stay finite, and the first level must be exactly 0.
    for (float level : scratch) ASSERT_TRUE(std::isfinite(level));
    EXPECT_EQ(scratch[0], 0.0f);
    for (float v : x) ASSERT_TRUE(std::isfinite(v));
}

TEST_F(CompressorTest, ModeWordChangeRestartsDetectorButKeepsTheLine) {
    set({.mode = 2.0f, .stereo = 1.0f, .lookAhead = 10.0f, .attack = 64.0f});
    std::vector<float> x = constantFrames(1000, 0.9f, 0.8f);
    render(x);
    const int32_t index = comp.lookAheadIndex;
    // The first 2 * kCompressorLookAheadFrames floats of lines are the look-ahead line; the rest,
    // from rmsStart, is the RMS history that a word change clears.
    const std::vector<float> lineBefore(lines.begin(),
                                        lines.begin() + 2 * kCompressorLookAheadFrames);
    set({.mode = 1.0f, .stereo = 1.0f, .lookAhead = 10.0f, .attack = 64.0f});
    // Word 3 (StereoRms) to word 2 (StereoPeak): the gains restart at 1 and the sums at 0, while
    // the look-ahead index and line stay as they were.
    EXPECT_EQ(comp.left.gain, 1.0f);
    EXPECT_EQ(comp.right.gain, 1.0f);
    EXPECT_EQ(comp.left.rmsSum, 0.0f);
    EXPECT_EQ(comp.left.peak, 0.0f);
    const size_t rmsStart = 2 * kCompressorLookAheadFrames;
    EXPECT_TRUE(
        std::all_of(lines.begin() + rmsStart, lines.end(), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(comp.lookAheadIndex, index);
    EXPECT_TRUE(std::equal(lineBefore.begin(), lineBefore.end(), lines.begin()));
    // The same word again changes nothing.
    comp.left.gain = 0.5f;
    set({.mode = 1.0f, .stereo = 1.0f, .lookAhead = 10.0f, .attack = 64.0f});
    // An unchanged word leaves the hand-set gain alone.
    EXPECT_EQ(comp.left.gain, 0.5f);
}

TEST_F(CompressorTest, ShrinkingLookAheadKeepsTheIndexInsideTheLine) {
    set({.lookAhead = 128.0f, .ratio = 0.0f});
    std::vector<float> x = constantFrames(3000, 0.1f, 0.1f);
    render(x);
    // The index must have moved well into the long line before the look-ahead shrinks.
    ASSERT_GT(comp.lookAheadIndex, 20);
    set({.lookAhead = 0.0f, .ratio = 0.0f});
    std::vector<float> y = constantFrames(kFrame, 0.2f, 0.2f);
    render(y);
    // After shrinking to 0 the index stays within the new length, and with ratio 0 the last frame
    // is the input 0.2 delayed by one sample.
    EXPECT_LE(comp.lookAheadIndex, comp.lookAhead);
    EXPECT_EQ(y[2 * (kFrame - 1)], 0.2f);  // back to a one-sample delay
}

TEST_F(CompressorTest, ResetClearsEverything) {
    set({.mode = 2.0f, .lookAhead = 5.0f});
    std::vector<float> x = constantFrames(500, 0.7f, 0.1f);
    render(x);
    comp.reset();
    // reset zeroes the whole attached buffer and restarts with previous word 0 and gain 0, the
    // state FirstModeWordZeroStartsGainsAtZero relies on.
    EXPECT_TRUE(std::all_of(lines.begin(), lines.end(), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(comp.previousModeWord, 0);
    EXPECT_EQ(comp.left.gain, 0.0f);
    EXPECT_EQ(comp.rmsIndex, 0);
    EXPECT_EQ(comp.lookAheadIndex, 0);
}

}  // namespace
}  // namespace synth
