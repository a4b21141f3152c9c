// The lane paths (SSE2, AVX2) against the scalar reference path: the same
// song must give the same bits on every path the processor runs.
#include "synth/lanes/Lanes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "synth/GlobalChain.h"
#include "synth/SynthEngine.h"
#include "synth/units/Compressor.h"
#include "tests/synth/DenseFixture.h"
#include "tests/synth/EngineHarness.h"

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

TEST_F(LanesTest, EveryPathGivesTheScalarBitsWithBassBoostsBesideCompressorsOff) {
    // A channel without a compressor runs its bass boost in its input DC
    // blocker's lanes, beside channels whose boost waits for their compressor.
    std::vector<test::TestPatch> patches = unsplitChannelPatches();
    patches[4].bassBoost = 60;
    for (size_t i = 0; i < patches.size(); i += 2) patches[i].compressor.mode = 0;
    expectEveryPathGivesTheScalarBits(patches);
}

// The global mix tail runs as one kernel per compressor detector (or none)
// and high cut on or off; each case is checked against the scalar tail.
struct TailCase {
    const char* name;
    uint8_t mode;  // 0 off, 1 peak, 2 RMS
    uint8_t stereo;
    Detector detector;
};
constexpr TailCase kTailCases[] = {
    {"off", 0, 0, Detector::LinkedPeak},       {"linked peak", 1, 0, Detector::LinkedPeak},
    {"linked RMS", 2, 0, Detector::LinkedRms}, {"stereo peak", 1, 1, Detector::StereoPeak},
    {"stereo RMS", 2, 1, Detector::StereoRms},
};
constexpr uint8_t kHighCutOn = 121;
constexpr uint8_t kHighCutOff = 127;  // passes the signal unchanged: the high cut is skipped

// The fixture's globals with the case's compressor, working hard, and high cut.
test::TestGlobals tailGlobals(const TailCase& c, uint8_t highCut) {
    test::TestGlobals globals = test::denseFixtureGlobals();
    globals.compressor = {.mode = c.mode,
                          .stereo = c.stereo,
                          .lookAhead = 3,
                          .threshold = 50,
                          .ratio = 90,
                          .attack = 20,
                          .release = 40};
    globals.highCut = highCut;
    return globals;
}

TEST_F(LanesTest, GlobalTailGivesTheScalarBitsForEveryDetectorAndHighCut) {
    constexpr int32_t kRate = 44100;
    constexpr int32_t kFrames = kRate / 2;  // longer than the RMS window
    for (const TailCase& c : kTailCases) {
        for (const uint8_t highCut : {kHighCutOn, kHighCutOff}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", high cut " << int{highCut});
            const test::TestGlobals globals = tailGlobals(c, highCut);
            std::unique_ptr<SynthEngine> engine;
            const std::vector<float> reference = renderFixture(
                LanePath::Scalar, kRate, kFrames, unsplitChannelPatches(), globals, &engine);
            // The case is the one named: this detector (or none), this high cut,
            // and the compressor pulling the gain down so its every step counts.
            const Compressor& compressor = engine->inspect().globalCompressor;
            const bool off = (compressor.modeWord & kCompressorModeOff) != 0;
            ASSERT_EQ(off, c.mode == 0);
            if (!off) {
                ASSERT_EQ(compressor.detector(), c.detector);
                EXPECT_LT(compressor.left.gain, 0.9f) << "the compressor should be working";
            }
            ASSERT_EQ(engine->inspect().toneCut.coefs.high == 1.0f, highCut == kHighCutOff);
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

// The engine runs the tail on whole control frames (128 or 140 samples at the
// usual rates); the lane kernel treats blocks shorter than its pipeline, odd
// and even lengths apart, so the tail alone gets every kind of length here, on
// a loud made-up mix, and now and then a reverb input so small that the
// high-pass state turns subnormal, which the tail must report as the scalar
// tail does.
TEST_F(LanesTest, GlobalTailGivesTheScalarBitsForAnyBlockLength) {
    const std::vector<uint8_t> patchMap = test::buildPatchMap(test::denseFixturePatches());
    constexpr int32_t kLengths[] = {1, 2, 3, 5, 8, 9, 10, 17, 128, 139, kMaxFrameLength};
    constexpr int32_t kRounds = 12;
    for (const TailCase& c : kTailCases) {
        for (const uint8_t highCut : {kHighCutOn, kHighCutOff}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", high cut " << int{highCut});
            const std::vector<uint8_t> globals = tailGlobals(c, highCut).bytes();
            for (LanePath path : runnablePaths()) {
                // The tail runs on copies of a fresh engine's state.
                auto engine = std::make_unique<SynthEngine>();
                engine->init(patchMap.data(), static_cast<uint32_t>(patchMap.size()), 44100);
                engine->setGlobals(globals.data());
                const std::unique_ptr<EngineState> scalar = test::copyState(*engine);
                const std::unique_ptr<EngineState> lanes = test::copyState(*engine);
                uint32_t seed = 12345;
                auto noise = [&seed](float scale) {
                    seed = seed * 1664525u + 1013904223u;
                    return scale * (static_cast<float>(seed >> 8) * 0x1p-23f - 1.0f);
                };
                bool sawTiny = false;
                for (int32_t round = 0; round < kRounds; ++round) {
                    // Every fourth round starts from a cleared high-pass state and
                    // feeds the left side, then the right, then both, values near
                    // the smallest normal.
                    const int32_t quietSides = round % 4 == 3 ? 1 + (round / 4) % 3 : 0;
                    const float leftScale = (quietSides & 1) != 0 ? 1e-36f : 0.5f;
                    const float rightScale = (quietSides & 2) != 0 ? 1e-36f : 0.5f;
                    if (quietSides != 0) {
                        for (EngineState* e : {scalar.get(), lanes.get()}) {
                            e->reverb.left.lowCutState = 0.0f;
                            e->reverb.right.lowCutState = 0.0f;
                        }
                    }
                    for (const int32_t n : kLengths) {
                        for (int32_t i = 0; i < n; ++i) {
                            scalar->mainMix[2 * i] = noise(1.5f);
                            scalar->mainMix[2 * i + 1] = noise(1.5f);
                            scalar->echoOut[2 * i] = noise(0.3f);
                            scalar->echoOut[2 * i + 1] = noise(0.3f);
                            scalar->reverbOut[0][i] = noise(leftScale);
                            scalar->reverbOut[1][i] = noise(rightScale);
                        }
                        std::memcpy(lanes->mainMix, scalar->mainMix, sizeof(scalar->mainMix));
                        std::memcpy(lanes->echoOut, scalar->echoOut, sizeof(scalar->echoOut));
                        std::memcpy(lanes->reverbOut, scalar->reverbOut, sizeof(scalar->reverbOut));
                        setLanePath(LanePath::Scalar);
                        const bool tinyScalar = renderMixTail(*scalar, n);
                        setLanePath(path);
                        const bool tinyLanes = renderMixTail(*lanes, n);
                        ASSERT_EQ(tinyLanes, tinyScalar)
                            << lanePathName(path) << ", round " << round << ", " << n;
                        sawTiny |= tinyScalar;
                        ASSERT_EQ(
                            std::memcmp(lanes->mainMix, scalar->mainMix, 2 * n * sizeof(float)), 0)
                            << lanePathName(path) << ", round " << round << ", " << n;
                    }
                }
                EXPECT_TRUE(sawTiny);
                if (c.mode != 0) {
                    EXPECT_LT(scalar->globalCompressor.left.gain, 0.9f)
                        << "the compressor should be working";
                }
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
        // Every lane path has four-lane kernels for small batches.
        ASSERT_NE(narrowLaneKernels(), nullptr);
        EXPECT_EQ(narrowLaneKernels()->width, 4);
    }
}

}  // namespace
}  // namespace synth
