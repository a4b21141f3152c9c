/*
 * Checks ModDelay. ModDelay reads and writes two caller-owned lines of mask + 1 floats handed over
 * through attachLines. DelayRig owns those lines, maps the seven parameters through setParams, and
 * renders in control frames of 128 either in place on interleaved stereo or as a mono send added
 * to a stereo mix. The tests pin parameter mapping, the left and right delay offsets, feedback,
 * wet and dry mixing, the inert setting at mix 64, and interpolation while sweeping. A
 * sample-by-sample reference and a comparison across every available lane path require bit-exact
 * agreement with the block and vector renders.
 */
#include "synth/units/ModDelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "synth/lanes/Lanes.h"
#include "synth/units/SynthMath.h"
#include "tests/synth/units/UnitRates.h"

namespace synth {
namespace {

// Every render is split into calls of at most this many frames, and the last call may be shorter.
constexpr int32_t kFrame = 128;

// The defaults are neutral: mix 64 is inert, feedback 64 is zero feedback, and a stereo phase of
// 64 gives no offset between sides.
struct DelayParams {
    float mix = 64.0f;
    float feedback = 64.0f;
    float delayLeft = 0.0f;
    float delayRight = 0.0f;
    float rate = 0.0f;
    float depth = 0.0f;
    float stereoPhase = 64.0f;
};

// A ModDelay with its own lines, as the engine would hand them over.
class DelayRig {
  public:
    // The lines start filled with 3.0 so that the tests can see reset clear them. The lines are
    // attached before reset, which then works on them.
    explicit DelayRig(uint32_t mask) : left(mask + 1, 3.0f), right(mask + 1, 3.0f) {
        delay.attachLines(left.data(), right.data(), mask);
        delay.reset();
    }

    void set(const DelayParams& p) {
        const float params[kModDelayParamCount] = {p.mix,  p.feedback, p.delayLeft,  p.delayRight,
                                                   p.rate, p.depth,    p.stereoPhase};
        delay.setParams(params, kShowRates);
    }

    // Channel use: frames in place, in control frames.
    void renderInPlace(std::vector<float>& frames) {
        const int32_t n = static_cast<int32_t>(frames.size() / 2);
        for (int32_t start = 0; start < n; start += kFrame) {
            delay.renderInPlace(frames.data() + 2 * start, std::min(kFrame, n - start));
        }
    }

    // Global use: what the send adds to a silent main mix.
    std::vector<float> renderSend(const std::vector<float>& send) {
        const int32_t n = static_cast<int32_t>(send.size());
        // The mix starts silent, so the return value holds only what the send added.
        std::vector<float> mix(2 * send.size(), 0.0f);
        for (int32_t start = 0; start < n; start += kFrame) {
            delay.renderSend(send.data() + start, mix.data() + 2 * start,
                             std::min(kFrame, n - start));
        }
        return mix;
    }

    std::vector<float> left;
    std::vector<float> right;
    ModDelay delay;
};

std::vector<float> stereoImpulse(int32_t frames) {
    std::vector<float> x(2 * static_cast<size_t>(frames), 0.0f);
    // An impulse on both sides at frame 0.
    x[0] = 1.0f;
    x[1] = 1.0f;
    return x;
}

// Index of the first value on one side whose magnitude exceeds 0.1.
int32_t firstEcho(const std::vector<float>& frames, int32_t side) {
    for (size_t i = side; i < frames.size(); i += 2) {
        if (std::fabs(frames[i]) > 0.1f) return static_cast<int32_t>(i / 2);
    }
    return -1;
}

TEST(ModDelayTest, ParameterMapping) {
    DelayRig rig(kChorusLineMask);
    const struct {
        float value;
        float wet;
        float dry;
        float fb;
    } cases[] = {
        {0.0f, -1.0f, 0.0f, -1.0f},  // full inverted feedback
        {64.0f, 0.0f, 1.0f, 0.0f},
        {96.0f, 0.5f, 0.5f, 0.5f},
        {127.0f, 0.984375f, 0.015625f, 0.984375f},
        {128.0f, 1.0f, 0.0f, 1.0f},  // no decay at all
    };
    for (const auto& c : cases) {
        rig.set({.mix = c.value, .feedback = c.value});
        EXPECT_EQ(rig.delay.wet, c.wet) << c.value;
        EXPECT_EQ(rig.delay.dry, c.dry) << c.value;
        EXPECT_EQ(rig.delay.feedback, c.fb) << c.value;
    }
    // Eight samples per delay step on a chorus line, half a sweep of 1023 at depth 64.
    rig.set({.delayLeft = 10.0f, .delayRight = 127.0f, .rate = 128.0f, .depth = 64.0f});
    // 10 * 8 = 80 and 127 * 8 = 1016.
    EXPECT_EQ(rig.delay.delayLeft, 80u);
    EXPECT_EQ(rig.delay.delayRight, 1016u);
    EXPECT_EQ(rig.delay.depth, 512u);  // 511.5 rounds to even
    EXPECT_EQ(rig.delay.rate, 1973916u);
}

TEST(ModDelayTest, StereoPhaseOffsetCoversHalfACycleEachWay) {
    DelayRig rig(kChorusLineMask);
    const struct {
        float value;
        uint32_t offset;
    } cases[] = {
        {64.0f, 0u},         {96.0f, 0x40000000u},  {32.0f, 0xC0000000u},
        {0.0f, 0x80000000u}, {128.0f, 0x80000000u},  // doubled 2^30 wraps to half a cycle
    };
    // The offset is (value - 64) / 32 quarter cycles, wrapped to 32 bits. For example, 32 gives
    // -2^30, which reads as 0xC0000000.
    for (const auto& c : cases) {
        rig.set({.stereoPhase = c.value});
        EXPECT_EQ(rig.delay.offset, c.offset) << c.value;
    }
}

TEST(ModDelayTest, GlobalEchoDelaysLeftAndRightByTheirOwnTimes) {
    DelayRig rig(kEchoLineMask);
    rig.set({100.0f, 80.0f, 62.0f, 66.0f, 0.0f, 0.0f, 64.0f});
    // Mix 100 gives a wet of (100 - 64) / 64 = 0.5625, and feedback 80 gives 16 / 64 = 0.25.
    EXPECT_EQ(rig.delay.wet, 0.5625f);
    EXPECT_EQ(rig.delay.feedback, 0.25f);
    // On the echo line each delay step is 248 samples: 62 * 248 = 15376 and 66 * 248 = 16368.
    EXPECT_EQ(rig.delay.delayLeft, 15376u);
    EXPECT_EQ(rig.delay.delayRight, 16368u);
    EXPECT_EQ(rig.delay.depth, 0u);

    std::vector<float> send(32000, 0.0f);
    send[0] = 1.0f;
    const std::vector<float> mix = rig.renderSend(send);
    // The left side echoes one sample earlier than its delay value, at 15375, while the right
    // echoes at exactly 16368.
    for (int32_t i = 0; i < 15375; ++i) ASSERT_EQ(mix[2 * i], 0.0f) << i;
    for (int32_t i = 0; i < 16368; ++i) ASSERT_EQ(mix[2 * i + 1], 0.0f) << i;
    EXPECT_NEAR(mix[2 * 15375], 0.5625f, 1e-5f);
    EXPECT_NEAR(mix[2 * 16368 + 1], 0.5625f, 1e-5f);
    // The second left echo comes back through the feedback at a quarter.
    EXPECT_NEAR(mix[2 * 30750], 0.5625f * 0.25f, 1e-5f);
    EXPECT_LT(std::fabs(mix[2 * 30749]), 1e-4f);
}

TEST(ModDelayTest, ChannelDelayRightIsOneSampleLongerThanLeft) {
    const struct {
        float delayValue;
        int32_t right;
        int32_t left;
    } cases[] = {
        {10.0f, 80, 79},
        {1.0f, 8, 7},
        {0.0f, 2048, 2047},  // right reads the slot about to be overwritten
    };
    for (const auto& c : cases) {
        DelayRig rig(kChorusLineMask);
        // Mix 128 gives full wet and no dry signal, so the first value over 0.1 on each side is
        // the echo.
        rig.set({.mix = 128.0f, .delayLeft = c.delayValue, .delayRight = c.delayValue});
        std::vector<float> x = stereoImpulse(2100);
        rig.renderInPlace(x);
        EXPECT_EQ(firstEcho(x, 1), c.right) << c.delayValue;
        EXPECT_EQ(firstEcho(x, 0), c.left) << c.delayValue;
        EXPECT_NEAR(x[2 * c.right + 1], 1.0f, 1e-5f);
        EXPECT_NEAR(x[2 * c.left], 1.0f, 1e-5f);
    }
}

TEST(ModDelayTest, FeedbackRepeatsTheEcho) {
    DelayRig rig(kChorusLineMask);
    // Feedback 96 halves each repeat. The right side echoes at 80, 160 and 240, and the left at 79
    // and 158.
    rig.set({.mix = 128.0f, .feedback = 96.0f, .delayLeft = 10.0f, .delayRight = 10.0f});
    std::vector<float> x = stereoImpulse(300);
    rig.renderInPlace(x);
    EXPECT_NEAR(x[2 * 80 + 1], 1.0f, 1e-5f);
    EXPECT_NEAR(x[2 * 160 + 1], 0.5f, 1e-5f);
    EXPECT_NEAR(x[2 * 240 + 1], 0.25f, 1e-5f);
    EXPECT_NEAR(x[2 * 79], 1.0f, 1e-5f);
    EXPECT_NEAR(x[2 * 158], 0.5f, 1e-5f);
}

TEST(ModDelayTest, WetAndDryMix) {
    const struct {
        float mix;
        float direct;  // output at the impulse
        float echo;    // output at the right echo
    } cases[] = {{96.0f, 0.5f, 0.5f}, {0.0f, 0.0f, -1.0f}, {32.0f, 0.5f, -0.5f}};
    for (const auto& c : cases) {
        DelayRig rig(kChorusLineMask);
        rig.set({.mix = c.mix, .delayLeft = 10.0f, .delayRight = 10.0f});
        std::vector<float> x = stereoImpulse(100);
        rig.renderInPlace(x);
        EXPECT_NEAR(x[1], c.direct, 1e-5f) << c.mix;
        EXPECT_NEAR(x[2 * 80 + 1], c.echo, 1e-5f) << c.mix;
    }
}

TEST(ModDelayTest, MixSixtyFourIsInert) {
    DelayRig rig(kChorusLineMask);
    rig.set({.mix = 96.0f,
             .feedback = 90.0f,
             .delayLeft = 5.0f,
             .delayRight = 7.0f,
             .rate = 100.0f,
             .depth = 30.0f});
    std::vector<float> warm(2 * 500, 0.3f);
    // A warm-up at mix 96 fills the lines with nonzero history, so any write at mix 64 would show.
    rig.renderInPlace(warm);
    const std::vector<float> leftBefore = rig.left;
    const std::vector<float> rightBefore = rig.right;
    const uint32_t phase = rig.delay.phase;
    const uint32_t w = rig.delay.writeIndex;

    rig.set({.mix = 64.0f,
             .feedback = 90.0f,
             .delayLeft = 5.0f,
             .delayRight = 7.0f,
             .rate = 100.0f,
             .depth = 30.0f});
    std::vector<float> frames(2 * 300);
    for (size_t i = 0; i < frames.size(); ++i) frames[i] = std::sin(0.01f * static_cast<float>(i));
    const std::vector<float> original = frames;
    rig.renderInPlace(frames);
    // At mix 64 the in-place render must leave the frames bit-identical. It must also leave the
    // lines, phase and write index untouched.
    EXPECT_EQ(frames, original);
    const std::vector<float> send(300, 0.7f);
    const std::vector<float> added = rig.renderSend(send);
    EXPECT_TRUE(std::all_of(added.begin(), added.end(), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(rig.left, leftBefore);
    EXPECT_EQ(rig.right, rightBefore);
    EXPECT_EQ(rig.delay.phase, phase);
    EXPECT_EQ(rig.delay.writeIndex, w);
}

TEST(ModDelayTest, SweepSplitsAnImpulseBetweenNeighbouringSamples) {
    // Depth 1 sweeps 8 samples. At u = 0x18000000 the triangle is 0x30000000,
    // times 8 gives 1 whole sample and a fraction of one half. Rate 0 moves the
    // fraction by under 1e-3 over the test.
    DelayRig rig(kChorusLineMask);
    rig.set({.mix = 128.0f, .delayLeft = 10.0f, .delayRight = 10.0f, .rate = 0.0f, .depth = 1.0f});
    ASSERT_EQ(rig.delay.depth, 8u);
    // The phase is set directly so that the sweep sits at a known point of the triangle.
    rig.delay.phase = 0x18000000u;
    std::vector<float> x = stereoImpulse(120);
    rig.renderInPlace(x);
    // Right: 80 + 1 + 0.5 samples; left one sample less.
    EXPECT_NEAR(x[2 * 81 + 1], 0.5f, 1e-3f);
    EXPECT_NEAR(x[2 * 82 + 1], 0.5f, 1e-3f);
    EXPECT_NEAR(x[2 * 80], 0.5f, 1e-3f);
    EXPECT_NEAR(x[2 * 81], 0.5f, 1e-3f);
    EXPECT_LT(std::fabs(x[2 * 83 + 1]), 1e-4f);
    EXPECT_LT(std::fabs(x[2 * 79]), 1e-4f);
}

TEST(ModDelayTest, TriangleSweepReachesTheFullDepthAtHalfCycle) {
    // At u = 2^31 - 1 the triangle peaks, and the delay is d + depth.
    DelayRig rig(kChorusLineMask);
    rig.set(
        {.mix = 128.0f, .delayLeft = 10.0f, .delayRight = 10.0f, .rate = 0.0f, .depth = 128.0f});
    ASSERT_EQ(rig.delay.depth, 1023u);
    // Starts the phase just before the triangle's peak so that the peak arrives during the echo.
    rig.delay.phase = 0x7FFFFFFFu - 2000u * 1928u;  // the peak is reached near the echo
    std::vector<float> x = stereoImpulse(1200);
    rig.renderInPlace(x);
    const int32_t echo = firstEcho(x, 1);
    // Allows one sample either side of 80 + 1023.
    EXPECT_GE(echo, 80 + 1022);
    EXPECT_LE(echo, 80 + 1024);
}

TEST(ModDelayTest, ResetClearsLinesAndPosition) {
    DelayRig rig(kChorusLineMask);
    // The constructor's reset has already replaced the 3.0 fill with zeros.
    EXPECT_TRUE(std::all_of(rig.left.begin(), rig.left.end(), [](float v) { return v == 0.0f; }));
    rig.set({.mix = 100.0f, .rate = 90.0f});
    std::vector<float> x(2 * 200, 0.5f);
    rig.renderInPlace(x);
    rig.delay.reset();
    // reset zeroes the phase and the write index and clears the lines again after they were
    // filled.
    EXPECT_EQ(rig.delay.phase, 0u);
    EXPECT_EQ(rig.delay.writeIndex, 0u);
    EXPECT_TRUE(std::all_of(rig.right.begin(), rig.right.end(), [](float v) { return v == 0.0f; }));
}

TEST(ModDelayTest, EchoWithoutSweepGivesTheBitsOfTheSampleBySampleReading) {
    // Without a sweep the send renders runs of samples as blocks; the
    // reference reads and writes one sample at a time as the unit describes.
    // Delays from 0 to a whole line, blocks from 1 sample to past a wrap.
    constexpr uint32_t kMask = 2047;
    const uint32_t delays[][2] = {{0, 0},  {1, 0},       {2, 1},     {5, 64},
                                  {65, 3}, {2046, 2047}, {700, 1500}};
    const int32_t blocks[] = {1, 3, 64, 65, 128, 300, 2500, 7};
    std::mt19937 gen(5);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (const auto& d : delays) {
        SCOPED_TRACE(testing::Message() << "delays " << d[0] << ", " << d[1]);
        DelayRig rig(kMask);
        // Depth 0 leaves no sweep. The rate of 30 still advances the phase, which the reference
        // tracks.
        rig.set(DelayParams{100.0f, 20.0f, 0.0f, 0.0f, 30.0f, 0.0f, 64.0f});
        ASSERT_EQ(rig.delay.depth, 0u);
        // The delays are written directly to reach lengths the parameter mapping cannot give, such
        // as 2047 on a 2048-long line.
        rig.delay.delayLeft = d[0];
        rig.delay.delayRight = d[1];
        std::vector<float> refLeft(kMask + 1, 0.0f);
        std::vector<float> refRight(kMask + 1, 0.0f);
        uint32_t w = 0;
        uint32_t phase = 0;
        // Without a sweep the interpolation weight is fixed, and the reference applies it on both
        // sides.
        const float weight = 1.0f - phaseFraction(0);
        for (int32_t n : blocks) {
            std::vector<float> send(static_cast<size_t>(n));
            std::vector<float> mix(2 * send.size());
            for (float& x : send) x = value(gen);
            for (float& x : mix) x = value(gen);
            std::vector<float> expected = mix;
            rig.delay.renderSend(send.data(), mix.data(), n);
            for (int32_t i = 0; i < n; ++i) {
                // The input is offset by kDenormalOffset before it is stored, just as the unit
                // does.
                const float x = send[i] + kDenormalOffset;
                // The right side reads d + 1 behind the write index, and the left side reads d
                // behind. With d = 0 the left side reads the slot about to be overwritten, a whole
                // line back.
                const uint32_t r = (w - d[1] - 1u) & kMask;
                const float vR = refRight[r] + weight * (refRight[(r + 1) & kMask] - refRight[r]);
                refRight[w] = x + rig.delay.feedback * vR;
                const uint32_t l = (w - d[0]) & kMask;
                const float vL = refLeft[l] + weight * (refLeft[(l + 1) & kMask] - refLeft[l]);
                refLeft[w] = x + rig.delay.feedback * vL;
                expected[2 * i] += rig.delay.wet * vL;
                expected[2 * i + 1] += rig.delay.wet * vR;
                phase += rig.delay.rate;
                w = (w + 1) & kMask;
            }
            // memcmp compares raw bits, so even a sign of zero or a last-bit rounding difference
            // fails.
            ASSERT_EQ(0, std::memcmp(mix.data(), expected.data(), mix.size() * sizeof(float)))
                << "block of " << n;
        }
        EXPECT_EQ(0, std::memcmp(rig.left.data(), refLeft.data(), refLeft.size() * sizeof(float)));
        EXPECT_EQ(0,
                  std::memcmp(rig.right.data(), refRight.data(), refRight.size() * sizeof(float)));
        // After all the blocks the write index and phase must match the reference, so state
        // carries correctly across calls.
        EXPECT_EQ(rig.delay.writeIndex, w);
        EXPECT_EQ(rig.delay.phase, phase);
    }
}

TEST(ModDelayTest, ChorusGivesTheScalarBitsOnEveryLanePath) {
    // Swept chorus settings, including delays just long enough for a lane
    // run and the longest sweep, rendered in blocks that no lane width divides.
    const DelayParams settings[] = {
        {100.0f, 90.0f, 2.0f, 1.0f, 60.0f, 128.0f, 20.0f},  // 16 and 8 samples, full depth
        {20.0f, 10.0f, 14.0f, 18.0f, 40.0f, 60.0f, 100.0f},
        {128.0f, 127.0f, 128.0f, 128.0f, 128.0f, 128.0f, 0.0f},
        {90.0f, 64.0f, 1.0f, 1.0f, 30.0f, 0.0f, 64.0f},   // 8 samples without sweep
        {90.0f, 64.0f, 1.0f, 0.0f, 30.0f, 30.0f, 64.0f},  // too short: the scalar render
    };
    const int32_t blocks[] = {128, 1, 7, 140, 13, 300};
    // Each path gets a fresh rig and the same seed, so every path sees identical inputs.
    auto render = [&](LanePath path, const DelayParams& p) {
        setLanePath(path);
        DelayRig rig(kChorusLineMask);
        rig.set(p);
        std::mt19937 gen(3);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        std::vector<float> out;
        for (int32_t round = 0; round < 10; ++round) {
            for (int32_t n : blocks) {
                std::vector<float> frames(2 * static_cast<size_t>(n));
                for (float& x : frames) x = value(gen);
                rig.delay.renderInPlace(frames.data(), n);
                out.insert(out.end(), frames.begin(), frames.end());
            }
        }
        out.push_back(static_cast<float>(rig.delay.writeIndex));
        // Shifting the phase right by 8 leaves 24 bits, which a float holds exactly, so the final
        // state is compared without loss.
        out.push_back(static_cast<float>(rig.delay.phase >> 8));
        out.insert(out.end(), rig.left.begin(), rig.left.end());
        out.insert(out.end(), rig.right.begin(), rig.right.end());
        return out;
    };
    for (const DelayParams& p : settings) {
        const std::vector<float> reference = render(LanePath::Scalar, p);
        for (LanePath path : {LanePath::Sse2, LanePath::Avx2, LanePath::Avx512}) {
            setLanePath(path);
            // If the requested path did not take effect on this machine, the comparison for it is
            // skipped.
            if (lanePath() != path) continue;
            const std::vector<float> lanes = render(path, p);
            EXPECT_EQ(0, std::memcmp(lanes.data(), reference.data(), lanes.size() * sizeof(float)))
                << lanePathName(path) << ", delays " << p.delayLeft << " " << p.delayRight;
        }
    }
    // Restores the best available path so that later tests run on the default.
    setLanePath(bestLanePath());
}

}  // namespace
}  // namespace synth
