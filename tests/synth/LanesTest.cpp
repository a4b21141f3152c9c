// The lane paths (SSE2, AVX2) against the scalar reference path: the same
// song must give the same bits on every path the processor runs.
#include "synth/units/Lanes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "synth/SynthEngine.h"
#include "synth/units/Compressor.h"
#include "tests/synth/DenseFixture.h"

namespace synth {
namespace {

// Restores the best path whatever a test switched to.
class LanesTest : public ::testing::Test {
  protected:
    void TearDown() override { setLanePath(bestLanePath()); }
};

// The fixture's output on one path; the engine stays in *engine when given.
std::vector<float> renderFixture(
    LanePath path, int32_t rate, int32_t frames, const std::vector<test::TestPatch>& patches,
    const test::TestGlobals& globalFields = test::denseFixtureGlobals(),
    std::unique_ptr<SynthEngine>* engineOut = nullptr) {
    setLanePath(path);
    const std::vector<uint8_t> patchMap = test::buildPatchMap(patches);
    const std::vector<uint8_t> globals = globalFields.bytes();
    auto engine = std::make_unique<SynthEngine>();
    std::vector<float> out;
    test::playDenseFixture(
        *engine, patchMap, globals,
        [&](const float* block, int32_t n) { out.insert(out.end(), block, block + 2 * n); }, rate,
        frames);
    if (engineOut != nullptr) *engineOut = std::move(engine);
    return out;
}

// The first sample (index into the interleaved output) where two renders differ
// in their bits, or their size when none does.
size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    size_t first = 0;
    while (first < a.size() && std::memcmp(&a[first], &b[first], sizeof(float)) == 0) ++first;
    return first;
}

std::vector<LanePath> runnablePaths() {
    std::vector<LanePath> paths;
    for (LanePath path : {LanePath::Sse2, LanePath::Avx2}) {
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
            const size_t first = firstDifference(lanes, reference);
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

// The global mix tail runs as one kernel per compressor detector (or none)
// and high cut on or off: each against the scalar tail, with the compressor
// pulling the gain down so its every step counts.
TEST_F(LanesTest, GlobalTailGivesTheScalarBitsForEveryDetectorAndHighCut) {
    struct Case {
        const char* name;
        uint8_t mode;  // 0 off, 1 peak, 2 RMS
        uint8_t stereo;
        Detector detector;
    };
    const Case cases[] = {
        {"off", 0, 0, Detector::LinkedPeak},       {"linked peak", 1, 0, Detector::LinkedPeak},
        {"linked RMS", 2, 0, Detector::LinkedRms}, {"stereo peak", 1, 1, Detector::StereoPeak},
        {"stereo RMS", 2, 1, Detector::StereoRms},
    };
    constexpr int32_t kRate = 44100;
    constexpr int32_t kFrames = kRate / 2;  // longer than the RMS window
    for (const Case& c : cases) {
        for (const uint8_t highCut : {uint8_t{121}, uint8_t{127}}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", high cut " << int{highCut});
            test::TestGlobals globals = test::denseFixtureGlobals();
            globals.compressor = {.mode = c.mode,
                                  .stereo = c.stereo,
                                  .lookAhead = 3,
                                  .threshold = 50,
                                  .ratio = 90,
                                  .attack = 20,
                                  .release = 40};
            globals.highCut = highCut;
            std::unique_ptr<SynthEngine> engine;
            const std::vector<float> reference = renderFixture(
                LanePath::Scalar, kRate, kFrames, unsplitChannelPatches(), globals, &engine);
            // The case is the one named: this detector (or none), this high cut.
            const Compressor& compressor = engine->globalCompressor;
            const bool off = (compressor.modeWord & kCompressorModeOff) != 0;
            ASSERT_EQ(off, c.mode == 0);
            if (!off) {
                ASSERT_EQ(compressor.detector(), c.detector);
                EXPECT_LT(compressor.gainLeft, 0.9f) << "the compressor should be working";
            }
            ASSERT_EQ(engine->highCutCoef == 1.0f, highCut == 127);
            for (LanePath path : runnablePaths()) {
                const std::vector<float> lanes =
                    renderFixture(path, kRate, kFrames, unsplitChannelPatches(), globals);
                ASSERT_EQ(lanes.size(), reference.size());
                const size_t first = firstDifference(lanes, reference);
                EXPECT_EQ(first, lanes.size())
                    << lanePathName(path) << " differs from sample " << first / 2;
            }
        }
    }
}

TEST_F(LanesTest, PathSwitchesAndFallsBack) {
    setLanePath(LanePath::Scalar);
    EXPECT_EQ(lanePath(), LanePath::Scalar);
    EXPECT_EQ(laneKernels(), nullptr);
    setLanePath(bestLanePath());
    EXPECT_EQ(lanePath(), bestLanePath());
    if (bestLanePath() != LanePath::Scalar) {
        EXPECT_NE(laneKernels(), nullptr);
        // The wide path hands small batches to SSE2, so it is there too.
        EXPECT_NE(sse2LaneKernels(), nullptr);
    }
}

}  // namespace
}  // namespace synth
