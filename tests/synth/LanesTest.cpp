// The lane paths (SSE2, AVX2) against the scalar reference path: the same
// song must give the same bits on every path the processor runs.
#include "synth/units/Lanes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "synth/SynthEngine.h"
#include "tests/synth/DenseFixture.h"

namespace synth {
namespace {

// Restores the best path whatever a test switched to.
class LanesTest : public ::testing::Test {
  protected:
    void TearDown() override { setLanePath(bestLanePath()); }
};

std::vector<float> renderFixture(LanePath path, int32_t rate, int32_t frames,
                                 const std::vector<test::TestPatch>& patches) {
    setLanePath(path);
    const std::vector<uint8_t> patchMap = test::buildPatchMap(patches);
    const std::vector<uint8_t> globals = test::denseFixtureGlobals().bytes();
    auto engine = std::make_unique<SynthEngine>();
    std::vector<float> out;
    test::playDenseFixture(
        *engine, patchMap, globals,
        [&](const float* block, int32_t n) { out.insert(out.end(), block, block + 2 * n); }, rate,
        frames);
    return out;
}

std::vector<LanePath> runnablePaths() {
    std::vector<LanePath> paths;
    for (LanePath path : {LanePath::Sse2, LanePath::Avx2, LanePath::Avx512}) {
        setLanePath(path);
        if (lanePath() == path) paths.push_back(path);
    }
    return paths;
}

// The dense fixture with nothing read from the aux busses: no channel waits
// for another's sends, so all sounding channels (up to 16) run each unit of
// their chains together, bass boost on and off, both effect orders.
std::vector<test::TestPatch> unsplitChannelPatches() {
    std::vector<test::TestPatch> patches = test::denseFixturePatches();
    for (test::TestPatch& patch : patches) {
        patch.auxAReceive = 0;
        patch.auxBReceive = 0;
        for (auto& oscillator : patch.oscillators) {
            const auto mode = static_cast<OscMode>(oscillator.mode);
            if (mode == OscMode::AuxA || mode == OscMode::AuxB) {
                oscillator.mode = static_cast<uint8_t>(OscMode::SkewTriangle);
            }
        }
    }
    patches[3].bassBoost = 127;  // distortion first, with chorus
    patches[1].bassBoost = 20;   // chorus first
    return patches;
}

void expectEveryPathGivesTheScalarBits(const std::vector<test::TestPatch>& patches) {
    // 48 kHz makes frames of 140 samples, which no lane width divides.
    for (int32_t rate : {44100, 48000}) {
        const int32_t frames = 2 * rate;
        const std::vector<float> reference = renderFixture(LanePath::Scalar, rate, frames, patches);
        ASSERT_EQ(reference.size(), 2u * frames);
        for (LanePath path : runnablePaths()) {
            const std::vector<float> lanes = renderFixture(path, rate, frames, patches);
            ASSERT_EQ(lanes.size(), reference.size());
            size_t first = 0;
            while (first < lanes.size() &&
                   std::memcmp(&lanes[first], &reference[first], sizeof(float)) == 0) {
                ++first;
            }
            EXPECT_EQ(first, lanes.size())
                << lanePathName(path) << " at " << rate << " Hz differs from sample " << first / 2;
        }
    }
}

TEST_F(LanesTest, EveryPathGivesTheScalarBits) {
    // Aux sends and receives on many channels: the channels run in short batches.
    expectEveryPathGivesTheScalarBits(test::denseFixturePatches());
}

TEST_F(LanesTest, EveryPathGivesTheScalarBitsWithAllChannelsTogether) {
    expectEveryPathGivesTheScalarBits(unsplitChannelPatches());
}

TEST_F(LanesTest, PathSwitchesAndFallsBack) {
    setLanePath(LanePath::Scalar);
    EXPECT_EQ(lanePath(), LanePath::Scalar);
    EXPECT_EQ(laneKernels(), nullptr);
    setLanePath(bestLanePath());
    EXPECT_EQ(lanePath(), bestLanePath());
    if (bestLanePath() != LanePath::Scalar) {
        EXPECT_NE(laneKernels(), nullptr);
        // Every lane path has four-lane kernels for small batches.
        ASSERT_NE(narrowLaneKernels(), nullptr);
        EXPECT_EQ(narrowLaneKernels()->width, 4);
    }
}

}  // namespace
}  // namespace synth
