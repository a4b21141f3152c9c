// Engines at different sample rates in one process: each keeps its own rate
// constants, so running them interleaved changes nothing in either.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "synth/SynthEngine.h"
#include "tests/synth/DenseFixture.h"

namespace synth {
namespace {

constexpr int32_t kBlock = 333;  // not a multiple of either rate's control frame
constexpr int32_t kBlocks = 120;

struct RatedEngine {
    std::unique_ptr<SynthEngine> engine = std::make_unique<SynthEngine>();
    std::vector<float> out;

    void start(const std::vector<uint8_t>& patchMap, const std::vector<uint8_t>& globals,
               int32_t rate) {
        engine->init(patchMap.data(), static_cast<uint32_t>(patchMap.size()), rate);
        engine->setGlobals(globals.data());
        const char* texts[kSpeechTextCount] = {test::kDenseFixtureSpeech};
        engine->setSpeechTexts(texts);
    }

    // Block b: a note on every channel with its own program, then kBlock frames.
    void play(int32_t b) {
        const uint8_t c = static_cast<uint8_t>(b % kChannelCount);
        const uint8_t note = static_cast<uint8_t>(40 + (b * 7) % 40);
        const uint8_t events[] = {static_cast<uint8_t>(0xC0 | c),
                                  static_cast<uint8_t>(b % 4),
                                  static_cast<uint8_t>(0x90 | c),
                                  note,
                                  100,
                                  0xFD};
        engine->processEvents(events);
        std::vector<float> block(2 * kBlock);
        engine->render(block.data(), kBlock, nullptr, 0);
        out.insert(out.end(), block.begin(), block.end());
    }
};

TEST(EngineRatesTest, EnginesAtTwoRatesInterleavedSoundAsEachAlone) {
    const std::vector<uint8_t> patchMap = test::buildPatchMap(test::denseFixturePatches());
    const std::vector<uint8_t> globals = test::denseFixtureGlobals().bytes();
    const int32_t rates[] = {44100, 48000};

    RatedEngine alone[2];
    for (int32_t k = 0; k < 2; ++k) {
        alone[k].start(patchMap, globals, rates[k]);
        for (int32_t b = 0; b < kBlocks; ++b) alone[k].play(b);
    }

    // Both set up before either plays: the later init must not reach the first engine.
    RatedEngine together[2];
    for (int32_t k = 0; k < 2; ++k) together[k].start(patchMap, globals, rates[k]);
    for (int32_t b = 0; b < kBlocks; ++b) {
        together[0].play(b);
        together[1].play(b);
    }
    for (int32_t k = 0; k < 2; ++k) {
        ASSERT_EQ(together[k].out.size(), alone[k].out.size());
        EXPECT_EQ(std::memcmp(together[k].out.data(), alone[k].out.data(),
                              alone[k].out.size() * sizeof(float)),
                  0)
            << rates[k] << " Hz";
        EXPECT_NE(alone[0].out, alone[1].out);
    }
}

}  // namespace
}  // namespace synth
