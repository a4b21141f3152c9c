// A lone channel's input DC blocker, compressor and bass boost in one loop
// (SynthChannel::renderInputStages) against the three units rendered one
// after another, on every path: each compressor form and the bass boost on
// and off, frame counts no lane width divides, state carried across calls.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "synth/SynthChannel.h"
#include "synth/lanes/Lanes.h"
#include "synth/units/RateConstants.h"

namespace synth {
namespace {

constexpr float kRate = 48000.0f;
constexpr int32_t kFrameCounts[] = {1, 7, 140, 300};
constexpr int32_t kCalls = 3;

std::vector<LanePath> allPaths() {
    std::vector<LanePath> paths{LanePath::Scalar};
    for (LanePath path : {LanePath::Sse2, LanePath::Avx2, LanePath::Avx512}) {
        setLanePath(path);
        if (lanePath() == path) paths.push_back(path);
    }
    return paths;
}

bool sameBits(const void* a, const void* b, size_t bytes) {
    return std::memcmp(a, b, bytes) == 0;
}

// A channel's units set up as the case asks, with lines of its own.
struct Units {
    std::vector<float> lines = std::vector<float>(kCompressorLineFloats);
    SynthChannel channel;

    Units(float compressorMode, float stereo, float bassBoost) {
        const RateConstants rates = RateConstants::compute(kRate);
        channel.inputDcBlocker.coefs.pole = rates.dcCoef;
        channel.compressor.attachLines(lines.data());
        channel.compressor.reset();
        // A low threshold and a short look-ahead, so the gain moves.
        const float compressor[kCompressorParamCount] = {
            compressorMode, stereo, 0, 2, 30, 100, 20, 40, 70};
        channel.compressor.setParams(compressor);
        channel.bassBoost.setParams(bassBoost, rates);
    }
    Units(const Units& other) : lines(other.lines), channel(other.channel) {
        channel.compressor.attachLines(lines.data());
    }
};

// A tone on each side with a DC offset, loud and quiet stretches, and values
// small enough for the DC blocker's flush.
std::vector<float> makeSignal(int32_t call, int32_t n) {
    std::vector<float> frames(2 * static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(call * n + i);
        const float scale = (i / 50) % 3 == 2 ? 1e-14f : ((i / 50) % 3 == 1 ? 3.0f : 0.4f);
        frames[2 * i] = scale * (0.3f + std::sin(0.03f * t));
        frames[2 * i + 1] = scale * (-0.2f + std::cos(0.07f * t + 1.0f));
    }
    return frames;
}

TEST(ChannelInputStagesTest, OneLoopGivesTheBitsOfTheUnitsOneAfterAnother) {
    struct Case {
        float compressorMode;  // 0 off, 1 peak, 2 RMS
        float stereo;          // 0 linked, 1 per side
        float bassBoost;       // 0 off
    };
    const Case cases[] = {{0, 0, 0},  {0, 0, 90}, {1, 0, 0},   {1, 0, 60}, {2, 0, 0},
                          {2, 0, 60}, {1, 1, 0},  {1, 1, 127}, {2, 1, 0},  {2, 1, 30}};
    for (LanePath path : allPaths()) {
        setLanePath(path);
        for (const Case& c : cases) {
            for (int32_t n : kFrameCounts) {
                SCOPED_TRACE(testing::Message()
                             << lanePathName(path) << ", compressor " << c.compressorMode
                             << " stereo " << c.stereo << ", bass boost " << c.bassBoost << ", "
                             << n << " frames");
                Units fused(c.compressorMode, c.stereo, c.bassBoost);
                Units apart(fused);
                for (int32_t call = 0; call < kCalls; ++call) {
                    std::vector<float> fusedFrames = makeSignal(call, n);
                    std::vector<float> apartFrames = fusedFrames;
                    fused.channel.renderInputStages(fusedFrames.data(), n);
                    SynthChannel& a = apart.channel;
                    a.inputDcBlocker.renderStereo(apartFrames.data(), apartFrames.data(), n);
                    a.compressor.render(apartFrames.data(), n, nullptr);
                    a.bassBoost.render(apartFrames.data(), n);
                    ASSERT_TRUE(sameBits(fusedFrames.data(), apartFrames.data(),
                                         fusedFrames.size() * sizeof(float)))
                        << "call " << call;
                }
                const SynthChannel& f = fused.channel;
                const SynthChannel& a = apart.channel;
                EXPECT_TRUE(sameBits(&f.inputDcBlocker, &a.inputDcBlocker, sizeof(DcBlocker)));
                EXPECT_TRUE(sameBits(&f.bassBoost, &a.bassBoost, sizeof(BassBoost)));
                EXPECT_TRUE(
                    sameBits(&f.compressor.left, &a.compressor.left, sizeof(f.compressor.left)));
                EXPECT_TRUE(
                    sameBits(&f.compressor.right, &a.compressor.right, sizeof(f.compressor.right)));
                EXPECT_EQ(f.compressor.lookAheadIndex, a.compressor.lookAheadIndex);
                EXPECT_EQ(f.compressor.rmsIndex, a.compressor.rmsIndex);
                EXPECT_TRUE(sameBits(fused.lines.data(), apart.lines.data(),
                                     fused.lines.size() * sizeof(float)));
            }
        }
    }
    setLanePath(bestLanePath());
}

}  // namespace
}  // namespace synth
