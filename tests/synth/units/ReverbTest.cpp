#include "synth/units/Reverb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "synth/lanes/Lanes.h"
#include "tests/synth/units/UnitRates.h"

namespace synth {
namespace {

constexpr int32_t kFrame = 128;
constexpr int32_t kFirstEchoLeft = 1309;
constexpr int32_t kFirstEchoRight = 1327;

class ReverbTest : public ::testing::Test {
  protected:
    ReverbTest() : lines(kReverbLineFloats, 7.0f) {
        reverb.attachLines(lines.data());
        reverb.reset();
    }

    void setParams(float decay, float brightness, float lowCut, float inputGain) {
        const float params[kReverbParamCount] = {decay, brightness, lowCut, inputGain};
        reverb.setParams(params, kShowRates);
    }

    // Renders send in control frames; returns the interleaved output added to
    // a silent main mix.
    std::vector<float> render(const std::vector<float>& send) {
        const int32_t n = static_cast<int32_t>(send.size());
        std::vector<float> mix(2 * send.size(), 0.0f);
        for (int32_t start = 0; start < n; start += kFrame) {
            reverb.render(send.data() + start, mix.data() + 2 * start, std::min(kFrame, n - start));
        }
        return mix;
    }

    std::vector<float> lines;
    Reverb reverb;
};

std::vector<float> impulse(int32_t n) {
    std::vector<float> x(static_cast<size_t>(n), 0.0f);
    x[0] = 1.0f;
    return x;
}

std::vector<float> noise(int32_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v) x = dist(gen);
    return v;
}

TEST_F(ReverbTest, ResetClearsLinesAndCoefficients) {
    setParams(42.0f, 100.0f, 10.0f, 128.0f);
    reverb.reset();
    EXPECT_TRUE(std::all_of(lines.begin(), lines.end(), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(reverb.combFeedback[0], 0.0f);
    EXPECT_EQ(reverb.inGain, 0.0f);
}

TEST_F(ReverbTest, ImpulseIsSilentUntilTheFirstCombEchoOnEachSide) {
    // Decay 63 (t = 1), no damping, no low cut, unit input gain: the
    // alternating comb signs cancel the direct path.
    setParams(63.0f, 128.0f, 0.0f, 128.0f);
    const std::vector<float> mix = render(impulse(2000));
    for (int32_t i = 0; i < kFirstEchoLeft; ++i) ASSERT_EQ(mix[2 * i], 0.0f) << i;
    for (int32_t i = 0; i < kFirstEchoRight; ++i) ASSERT_EQ(mix[2 * i + 1], 0.0f) << i;
    // f1 g1 g2 = 0.96638459 * 0.99426007 * 0.99804473
    EXPECT_NEAR(mix[2 * kFirstEchoLeft], 0.95896f, 1e-5f);
    EXPECT_NEAR(mix[2 * kFirstEchoRight + 1], 0.95896f, 1e-5f);
    // From the first echo on the two sides differ.
    EXPECT_NE(mix[2 * kFirstEchoLeft], mix[2 * kFirstEchoLeft + 1]);
}

// At other rates the lines are the 44.1 kHz ones scaled to the rate: the
// first echo comes at the same time with the same gain, and the gains per
// pass and the filters' poles in time stay.
TEST(ReverbRateTest, FirstEchoComesAtTheSameTimeWithTheSameGainAtEveryRate) {
    for (const int32_t rate : {32000, 48000, 88200, 96000, 192000}) {
        std::vector<float> lines(static_cast<size_t>(reverbLineFloats(rate)), 7.0f);
        Reverb reverb;
        reverb.attachLines(lines.data(), rate);
        reverb.reset();
        EXPECT_TRUE(std::all_of(lines.begin(), lines.end(), [](float v) { return v == 0.0f; }));
        const float params[kReverbParamCount] = {63.0f, 128.0f, 0.0f, 128.0f};
        reverb.setParams(params);
        const int32_t left = reverbLineLength(kFirstEchoLeft, rate);
        const int32_t right = reverbLineLength(kFirstEchoRight, rate);
        EXPECT_NEAR(static_cast<double>(left) / rate, kFirstEchoLeft / 44100.0, 0.5 / rate);
        const int32_t n = right + 1;
        std::vector<float> send(static_cast<size_t>(n), 0.0f);
        send[0] = 1.0f;
        std::vector<float> mix(2 * send.size(), 0.0f);
        for (int32_t start = 0; start < n; start += kFrame) {
            reverb.render(send.data() + start, mix.data() + 2 * start, std::min(kFrame, n - start));
        }
        for (int32_t i = 0; i < left; ++i) ASSERT_EQ(mix[2 * i], 0.0f) << rate << " Hz, " << i;
        EXPECT_NEAR(mix[2 * left], 0.95896f, 1e-5f) << rate << " Hz";
        EXPECT_NEAR(mix[2 * right + 1], 0.95896f, 1e-5f) << rate << " Hz";

        // Damping and low cut keep their poles in time: (1 - a)^(1 / rate) stays.
        const float shaped[kReverbParamCount] = {42.0f, 58.0f, 38.0f, 112.0f};
        reverb.setParams(shaped);
        const double damping = 1.0 - 58.0 / 128.0;
        EXPECT_NEAR(std::log(1.0 - reverb.damping) * rate, std::log(damping) * 44100.0, 1e-2)
            << rate << " Hz";
        EXPECT_LT(reverb.damping, 1.0f);
    }
    // Above the highest rate the lines keep that rate's lengths.
    EXPECT_EQ(reverbLineFloats(384000), kReverbMaxLineFloats);
    EXPECT_EQ(reverbLineFloats(44100), kReverbLineFloats);
}

TEST_F(ReverbTest, DecayRaisesTheBaseGainsToThePowerT) {
    setParams(42.0f, 128.0f, 0.0f, 128.0f);  // t = (64 / 43)^2
    const float expectedComb[kReverbCombCount] = {0.92705f, 0.90972f, 0.90049f, 0.89453f};
    for (int32_t k = 0; k < kReverbCombCount; ++k) {
        EXPECT_NEAR(reverb.combFeedback[k], expectedComb[k], 1e-5f) << k;
    }
    EXPECT_NEAR(reverb.allpassGain[0], 0.98733f, 1e-5f);
    EXPECT_NEAR(reverb.allpassGain[1], 0.99567f, 1e-5f);
}

TEST_F(ReverbTest, DecayZeroAddsNothing) {
    // t = 4096: the comb feedbacks fall below single precision and the comb
    // outputs cancel in pairs.
    setParams(0.0f, 100.0f, 30.0f, 128.0f);
    for (float f : reverb.combFeedback) EXPECT_EQ(f, 0.0f);
    EXPECT_LT(reverb.allpassGain[0], 1e-9f);
    EXPECT_NEAR(reverb.allpassGain[1], 0.00033f, 1e-5f);
    const std::vector<float> mix = render(noise(5000, 1));
    EXPECT_TRUE(std::all_of(mix.begin(), mix.end(), [](float v) { return v == 0.0f; }));
}

TEST_F(ReverbTest, LowCutZeroLeavesTheOutputUnfiltered) {
    setParams(63.0f, 100.0f, 0.0f, 128.0f);
    render(noise(3000, 2));
    EXPECT_EQ(reverb.left.lowCutState, 0.0f);
    EXPECT_EQ(reverb.right.lowCutState, 0.0f);
}

TEST_F(ReverbTest, LowCutKeepsTheDenormalOffsetOutOfTheOutput) {
    // Silence still feeds the combs their 2^-18 offset; unequal comb gains turn
    // it into a small DC that only the output high-pass removes.
    const std::vector<float> silence(100000, 0.0f);
    setParams(63.0f, 100.0f, 0.0f, 128.0f);
    const std::vector<float> open = render(silence);
    EXPECT_GT(std::fabs(open[open.size() - 2]), 1e-6f);

    reverb.reset();
    setParams(63.0f, 100.0f, 64.0f, 128.0f);
    const std::vector<float> cut = render(silence);
    // What is left is rounding noise, far below that DC.
    EXPECT_LT(std::fabs(cut[cut.size() - 2]), 3e-8f);
    EXPECT_LT(std::fabs(cut[cut.size() - 1]), 3e-8f);
}

TEST_F(ReverbTest, SubnormalStateInABlockClearsTheStateAfterIt) {
    setParams(63.0f, 100.0f, 20.0f, 128.0f);
    render(noise(1000, 3));
    ASSERT_TRUE(std::any_of(lines.begin(), lines.end(), [](float v) { return v != 0.0f; }));

    // Brightness 0 (no comb update) stores a comb state back unchanged, so a
    // subnormal state goes into its line during the next block.
    setParams(63.0f, 0.0f, 20.0f, 128.0f);
    reverb.right.combState[1] = 1e-39f;
    std::vector<float> mix(2 * kFrame, 0.0f);
    const std::vector<float> send = noise(kFrame, 5);
    reverb.render(send.data(), mix.data(), kFrame);
    EXPECT_TRUE(std::all_of(lines.begin(), lines.end(), [](float v) { return v == 0.0f; }));
    EXPECT_EQ(reverb.left.combIndex[0], 0);
    EXPECT_EQ(reverb.right.allpassIndex[1], 0);
    EXPECT_EQ(reverb.right.combState[1], 0.0f);
    EXPECT_EQ(reverb.left.lowCutState, 0.0f);
    EXPECT_NE(reverb.inGain, 0.0f);  // coefficients stay

    // And it sounds like a fresh reverb again.
    setParams(63.0f, 128.0f, 0.0f, 128.0f);
    const std::vector<float> again = render(impulse(1400));
    EXPECT_EQ(again[2 * (kFirstEchoLeft - 1)], 0.0f);
    EXPECT_NEAR(again[2 * kFirstEchoLeft], 0.95896f, 1e-5f);
}

TEST_F(ReverbTest, TinyButNormalStateDoesNotClear) {
    setParams(63.0f, 0.0f, 0.0f, 128.0f);
    reverb.left.combState[0] = 1e-35f;
    std::vector<float> mix(2 * kFrame, 0.0f);
    const std::vector<float> send(kFrame, 0.0f);
    reverb.render(send.data(), mix.data(), kFrame);
    EXPECT_EQ(reverb.left.combState[0], 1e-35f);
    EXPECT_EQ(reverb.left.combIndex[0], kFrame);
}

TEST_F(ReverbTest, OrdinaryBlocksKeepTheirTail) {
    setParams(100.0f, 90.0f, 10.0f, 128.0f);
    render(noise(2000, 4));
    const std::vector<float> tail = render(std::vector<float>(20000, 0.0f));
    EXPECT_GT(std::fabs(tail[2 * 19000]) + std::fabs(tail[2 * 19001]), 1e-6f);
}

TEST_F(ReverbTest, OutputIsAddedToTheMainMix) {
    setParams(63.0f, 128.0f, 0.0f, 128.0f);
    const std::vector<float> send = impulse(1400);
    std::vector<float> mix(2 * 1400, 0.5f);
    reverb.render(send.data(), mix.data(), 1400);
    EXPECT_EQ(mix[0], 0.5f);
    EXPECT_NEAR(mix[2 * kFirstEchoLeft], 0.5f + 0.95896f, 1e-5f);
}

// The reverb as its description reads: each side one sample at a time, every
// comb then the all-passes then the high-pass, with the subnormal clear after
// the block. The unit must give exactly these bits however it arranges the work.
struct ReferenceSide {
    std::vector<float> comb[kReverbCombCount];
    std::vector<float> allpass[kReverbAllpassCount];
    int32_t combIndex[kReverbCombCount] = {};
    int32_t allpassIndex[kReverbAllpassCount] = {};
    float combState[kReverbCombCount] = {};
    float h = 0.0f;

    ReferenceSide(const int32_t* combLengths, const int32_t* allpassLengths) {
        for (int32_t k = 0; k < kReverbCombCount; ++k) comb[k].assign(combLengths[k], 0.0f);
        for (int32_t k = 0; k < kReverbAllpassCount; ++k)
            allpass[k].assign(allpassLengths[k], 0.0f);
    }

    bool render(const Reverb& r, const float* send, float* out, int32_t n) {
        bool tiny = false;
        auto check = [&](float v) { tiny = tiny || (v != 0.0f && std::fabs(v) < 0x1p-126f); };
        for (int32_t i = 0; i < n; ++i) {
            const float x = send[i] * r.inGain + kDenormalOffset;
            for (int32_t k = 0; k < kReverbCombCount; ++k) {
                float& z = comb[k][combIndex[k]];
                const float input = (k & 1) ? -x : x;
                combState[k] =
                    combState[k] + r.damping * (input + r.combFeedback[k] * z - combState[k]);
                z = combState[k];
                check(z);
                combIndex[k] = (combIndex[k] + 1) % static_cast<int32_t>(comb[k].size());
            }
            float s = combState[0] + combState[1] + combState[2] + combState[3];
            for (int32_t k = 0; k < kReverbAllpassCount; ++k) {
                const float g = r.allpassGain[k];
                float& z = allpass[k][allpassIndex[k]];
                const float delayed = z;
                const float v = s + g * delayed;
                z = v;
                check(v);
                s = delayed - g * v;
                allpassIndex[k] = (allpassIndex[k] + 1) % static_cast<int32_t>(allpass[k].size());
            }
            h = h + r.lowCut * (s - h);
            check(h);
            out[2 * i] += s - h;
        }
        return tiny;
    }

    void clear() {
        for (auto& line : comb) std::fill(line.begin(), line.end(), 0.0f);
        for (auto& line : allpass) std::fill(line.begin(), line.end(), 0.0f);
        std::fill(std::begin(combIndex), std::end(combIndex), 0);
        std::fill(std::begin(allpassIndex), std::end(allpassIndex), 0);
        std::fill(std::begin(combState), std::end(combState), 0.0f);
        h = 0.0f;
    }
};

TEST_F(ReverbTest, EveryPathMatchesTheSampleBySampleReferenceBitForBit) {
    // Blocks from 1 sample to longer than any line, so runs split at every
    // kind of wrap; a brightness-0 stretch stores a planted subnormal state.
    const int32_t blocks[] = {128, 1, 7, 300, 2100, 128, 140, 64, 3, 999};
    std::vector<LanePath> paths = {LanePath::Scalar, LanePath::Sse2, LanePath::Avx2,
                                   LanePath::Avx512};
    for (LanePath path : paths) {
        setLanePath(path);
        if (lanePath() != path) continue;
        SCOPED_TRACE(lanePathName(path));
        reverb.reset();
        ReferenceSide refLeft(kReverbCombLengthsLeft, kReverbAllpassLengthsLeft);
        ReferenceSide refRight(kReverbCombLengthsRight, kReverbAllpassLengthsRight);
        uint32_t seed = 11;
        int32_t clears = 0;
        for (int32_t round = 0; round < 3; ++round) {
            for (int32_t n : blocks) {
                setParams(40.0f + 20.0f * round,
                          round == 1 && n == 3 ? 0.0f : 70.0f + 10.0f * round, 15.0f * round,
                          128.0f - 30.0f * round);
                if (round == 1 && n == 3) {
                    reverb.left.combState[2] = 1e-40f;
                    refLeft.combState[2] = 1e-40f;
                }
                const std::vector<float> send = noise(n, seed++);
                std::vector<float> mix = noise(2 * n, seed++);
                std::vector<float> expected = mix;
                reverb.render(send.data(), mix.data(), n);
                const bool tinyLeft = refLeft.render(reverb, send.data(), expected.data(), n);
                const bool tinyRight = refRight.render(reverb, send.data(), expected.data() + 1, n);
                if (tinyLeft || tinyRight) {
                    ++clears;
                    refLeft.clear();
                    refRight.clear();
                }
                for (int32_t i = 0; i < 2 * n; ++i) {
                    ASSERT_EQ(std::bit_cast<uint32_t>(mix[i]), std::bit_cast<uint32_t>(expected[i]))
                        << "round " << round << ", block of " << n << ", value " << i;
                }
            }
        }
        // The planted subnormal did clear the reverb on the way.
        EXPECT_GE(clears, 1);
    }
    setLanePath(bestLanePath());
}

}  // namespace
}  // namespace synth
