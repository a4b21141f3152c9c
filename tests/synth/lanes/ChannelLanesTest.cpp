// The channels' stereo lane kernels (DC blocker, bass boost) against the
// scalar units: every channel count a kernel takes, frame counts no lane width
// divides, state carried from one call into the next, nothing written outside
// the used channels' frames.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "synth/lanes/Lanes.h"
#include "synth/units/BassBoost.h"
#include "synth/units/DcBlocker.h"
#include "synth/units/RateConstants.h"
#include "tests/synth/units/UnitRates.h"

namespace synth {
namespace {

// 128 and 140 are the frame lengths the engine setup test expects at 44.1 and 48 kHz; 1 and 7 are
// short counts.
constexpr int32_t kFrameCounts[] = {1, 7, 128, 140};
// The same units run three calls in a row, so the state one call leaves must feed the next exactly
// as the scalar units carry it.
constexpr int32_t kCalls = 3;
// Frames past the rendered ones, which must stay as they were.
constexpr int32_t kGuardFrames = 4;
// Both copies of a signal hold this value in the guard frames, and the comparison covers them, so
// a kernel writing past n frames shows up as a mismatch.
constexpr float kGuardValue = 12345.0f;

// Any path whose setting does not hold, as lanePath() reports, is skipped. The best path is set
// again before returning.
std::vector<const LaneKernels*> runnableKernels() {
    std::vector<const LaneKernels*> kernels;
    for (LanePath path : {LanePath::Sse2, LanePath::Avx2, LanePath::Avx512}) {
        setLanePath(path);
        if (lanePath() == path) kernels.push_back(laneKernels());
    }
    setLanePath(bestLanePath());
    return kernels;
}

// The comparison is bitwise, so +0 and −0 differ, and no rounding difference from the scalar code
// is tolerated.
bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof(float)) == 0;
}

// A different signal per channel, call and side: a tone, a DC offset, and in
// some stretches values small enough for the flush to zero.
std::vector<float> makeSignal(int32_t channel, int32_t call, int32_t n) {
    // The buffer is interleaved stereo: frame i has left at 2i and right at 2i + 1, with
    // kGuardFrames guard frames after the n rendered ones.
    std::vector<float> frames(2 * (n + kGuardFrames), kGuardValue);
    for (int32_t i = 0; i < n; ++i) {
        // t keeps counting across calls, so call 1 of a 7-frame run starts at t = 7 and the signal
        // stays continuous.
        const float t = static_cast<float>(call * n + i);
        // Runs of five frames are scaled down to 1e-14. For channel 0 these are frames 0–4 and
        // 15–19; for channel 1, frames 10–14.
        const float scale = (i / 5 + channel) % 3 == 0 ? 1e-14f : 1.0f;
        frames[2 * i] = scale * (0.2f * static_cast<float>(channel) +
                                 std::sin(0.05f * t * static_cast<float>(channel + 1)));
        frames[2 * i + 1] = scale * (-0.3f + 0.8f * std::cos(0.11f * t + static_cast<float>(call)));
    }
    return frames;
}

template <class Unit>
void expectSameState(const Unit& lanes, const Unit& scalar, const char* what, int32_t channel) {
    // The whole object's bytes are compared, so every state and coefficient field must match the
    // scalar unit exactly.
    EXPECT_EQ(std::memcmp(&lanes, &scalar, sizeof(Unit)), 0)
        << what << " state of channel " << channel;
}

// Runs `channels` units through the kernel and copies of them through the
// scalar render, kCalls times, and compares outputs and states bit for bit.
template <class Unit, class Kernel, class Scalar>
void compareWithScalar(std::vector<Unit> units, Kernel kernel, Scalar scalar, int32_t n,
                       const char* what) {
    const int32_t channels = static_cast<int32_t>(units.size());
    // units is taken by value, so the lane units and the scalar reference start from identical
    // copies.
    std::vector<Unit> reference = units;
    for (int32_t call = 0; call < kCalls; ++call) {
        std::vector<std::vector<float>> laneFrames;
        std::vector<std::vector<float>> scalarFrames;
        for (int32_t k = 0; k < channels; ++k) {
            laneFrames.push_back(makeSignal(k, call, n));
            scalarFrames.push_back(laneFrames.back());
        }
        // These arrays have kMaxLanes slots, so `channels` must not exceed kMaxLanes.
        Unit* unitPointers[kMaxLanes];
        float* buffers[kMaxLanes];
        for (int32_t k = 0; k < channels; ++k) {
            unitPointers[k] = &units[k];
            buffers[k] = laneFrames[k].data();
            scalar(reference[k], scalarFrames[k].data(), n);
        }
        // One kernel call renders every channel, while the scalar units above ran one at a time on
        // the same input.
        kernel(unitPointers, buffers, channels, n);
        for (int32_t k = 0; k < channels; ++k) {
            // The loop covers the guard frames as well, not only the n rendered ones.
            for (size_t i = 0; i < laneFrames[k].size(); ++i) {
                ASSERT_TRUE(sameBits(laneFrames[k][i], scalarFrames[k][i]))
                    << what << ": " << channels << " channels, " << n << " frames, call " << call
                    << ", channel " << k << ", value " << i << ": " << laneFrames[k][i]
                    << " != " << scalarFrames[k][i];
            }
            expectSameState(units[k], reference[k], what, k);
        }
    }
}

class ChannelLanesTest : public ::testing::Test {
  protected:
    // Leaves the best lane path selected for later tests, whatever path this test last set.
    void TearDown() override { setLanePath(bestLanePath()); }
};

TEST_F(ChannelLanesTest, StereoDcBlockersMatchTheScalarBlocker) {
    for (float rate : {44100.0f, 48000.0f}) {
        const RateConstants rates = RateConstants::compute(rate);
        for (const LaneKernels* kernels : runnableKernels()) {
            // Each stereo channel takes two lanes, so a kernel of `width` lanes is run with one to
            // width/2 channels.
            for (int32_t channels = 1; channels <= kernels->width / 2; ++channels) {
                for (int32_t n : kFrameCounts) {
                    // Each blocker starts from its own state.
                    std::vector<DcBlocker> blockers(channels);
                    // Each channel and side starts from a different state, so a kernel that mixes
                    // up lanes produces different bits.
                    for (int32_t k = 0; k < channels; ++k) {
                        blockers[k].coefs.pole = rates.dcCoef;
                        blockers[k].state.left.xPrev = 0.1f * static_cast<float>(k + 1);
                        blockers[k].state.left.yPrev = -0.05f * static_cast<float>(k);
                        blockers[k].state.right.xPrev = -0.2f;
                        blockers[k].state.right.yPrev = 0.3f * static_cast<float>(k);
                    }
                    compareWithScalar(
                        blockers, kernels->stereoDcBlockers,
                        [](DcBlocker& b, float* frames, int32_t count) {
                            // Input and output are the same buffer, because the kernel renders in
                            // place.
                            b.renderStereo(frames, frames, count);
                        },
                        n, "DC blocker");
                }
            }
        }
    }
}

TEST_F(ChannelLanesTest, BassBoostsMatchTheScalarShelfWithEachChannelsCoefficients) {
    // The values cycle per channel, so neighbouring channels get different shelves; 30.5 is a
    // value that is not a whole number.
    constexpr float kValues[] = {1.0f, 64.0f, 127.0f, 30.5f};
    for (float rate : {44100.0f, 48000.0f}) {
        const RateConstants rates = RateConstants::compute(rate);
        for (const LaneKernels* kernels : runnableKernels()) {
            for (int32_t channels = 1; channels <= kernels->width / 2; ++channels) {
                for (int32_t n : kFrameCounts) {
                    std::vector<BassBoost> boosts(channels);
                    for (int32_t k = 0; k < channels; ++k) {
                        // Reset comes first, then every channel after the first gets a little
                        // non-zero filter memory.
                        boosts[k].reset();
                        boosts[k].setParams(kValues[k % 4], rates);
                        boosts[k].left.y1 = 0.01f * static_cast<float>(k);
                        boosts[k].right.x2 = -0.02f * static_cast<float>(k);
                    }
                    compareWithScalar(
                        boosts, kernels->bassBoosts,
                        [](BassBoost& b, float* frames, int32_t count) { b.render(frames, count); },
                        n, "bass boost");
                }
            }
        }
    }
}

// A channel's input DC blocker and, where it has one, the bass boost after it.
struct DcThenBoost {
    DcBlocker blocker;
    BassBoost boost;
    // When this is false the channel has no boost, and the kernel gets a null boost pointer for
    // it.
    bool boosted = false;
};

TEST_F(ChannelLanesTest, DcBlockersThenBassBoostsMatchTheScalarUnitsOneAfterTheOther) {
    for (const LaneKernels* kernels : runnableKernels()) {
        for (int32_t channels = 1; channels <= kernels->width / 2; ++channels) {
            for (int32_t n : kFrameCounts) {
                // Every other channel without a boost, the first one boosted.
                std::vector<DcThenBoost> units(channels);
                for (int32_t k = 0; k < channels; ++k) {
                    units[k].blocker.coefs.pole = kShowRates.dcCoef;
                    units[k].blocker.state.left.xPrev = 0.1f * static_cast<float>(k + 1);
                    units[k].blocker.state.right.yPrev = 0.3f * static_cast<float>(k);
                    units[k].boost.reset();
                    // Each channel gets a different boost: 20, 50, 80 and so on.
                    units[k].boost.setParams(20.0f + 30.0f * static_cast<float>(k), kShowRates);
                    units[k].boost.left.y1 = 0.01f * static_cast<float>(k);
                    units[k].boosted = k % 2 == 0;
                }
                compareWithScalar(
                    units,
                    [kernels](DcThenBoost* const* unit, float* const* buffers, int32_t count,
                              int32_t frames) {
                        // Fits the kernel to compareWithScalar's call shape by splitting each unit
                        // into its blocker and, when boosted, its boost.
                        DcBlocker* blockers[kMaxLanes];
                        BassBoost* boosts[kMaxLanes];
                        for (int32_t k = 0; k < count; ++k) {
                            blockers[k] = &unit[k]->blocker;
                            boosts[k] = unit[k]->boosted ? &unit[k]->boost : nullptr;
                        }
                        kernels->dcBlockersThenBassBoosts(blockers, boosts, buffers, count, frames);
                    },
                    [](DcThenBoost& u, float* frames, int32_t count) {
                        // This is the order the kernel must reproduce: the blocker runs over the
                        // frames, then the boost runs only on boosted channels.
                        u.blocker.renderStereo(frames, frames, count);
                        if (u.boosted) u.boost.render(frames, count);
                    },
                    n, "DC blocker then bass boost");
            }
        }
    }
}

}  // namespace
}  // namespace synth
