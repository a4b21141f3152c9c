// The engine's set-up entry points: panning, filter balance, the globals'
// cut coefficients, init and the frame length at each sample rate.
#include <gtest/gtest.h>

#include "synth/Patch.h"
#include "tests/synth/EngineHarness.h"

namespace synth::test {
namespace {

// The expected gains fit left = sqrt((128 − p)/128) and right = sqrt(p/128), so left² + right² is
// 1 in every case. For p = 127 that gives sqrt(1/128) ≈ 0.0884 and sqrt(127/128) ≈ 0.9961, and p =
// 0 puts the note fully left.
TEST(SynthEngineSetupTest, PanningGivesEqualPowerGains) {
    struct Case {
        uint8_t panning;
        float left;
        float right;
    };
    const Case cases[] = {
        {0, 1.0f, 0.0f}, {64, 0.70710677f, 0.70710677f}, {127, 0.0883883f, 0.9960860f}};
    for (const Case& c : cases) {
        TestPatch patch;
        patch.panning = c.panning;
        EngineHarness h({patch});
        h.send({noteOn(0), 60, 100});
        EXPECT_NEAR(h.voice(0).leftGain, c.left, 1e-6f) << int(c.panning);
        EXPECT_NEAR(h.voice(0).rightGain, c.right, 1e-6f) << int(c.panning);
    }
}

// At 64 both filters keep full gain. Above 64 the first filter fades, so 96 gives 1 − (96 − 64)/64
// = 0.5. Below 64 the second fades, so 32 gives 32/64 = 0.5 and 0 takes it to 0.
TEST(SynthEngineSetupTest, FilterBalanceFadesOneFilter) {
    struct Case {
        uint8_t balance;
        float filter1;
        float filter2;
    };
    const Case cases[] = {{64, 1.0f, 1.0f}, {96, 0.5f, 1.0f}, {0, 1.0f, 0.0f}, {32, 1.0f, 0.5f}};
    for (const Case& c : cases) {
        TestPatch patch;
        patch.filterBalance = c.balance;
        EngineHarness h({patch});
        h.send({noteOn(0), 60, 100});
        EXPECT_FLOAT_EQ(h.voice(0).filter1Gain, c.filter1) << int(c.balance);
        EXPECT_FLOAT_EQ(h.voice(0).filter2Gain, c.filter2) << int(c.balance);
    }
}

TEST(SynthEngineSetupTest, GlobalsSetTheCutCoefficients) {
    TestGlobals globals;
    globals.lowCut = 0;
    globals.highCut = 121;
    EngineHarness h({TestPatch{}}, globals);
    // The coefficients are compared exactly, with no tolerance, so any change in how they are
    // rounded fails here.
    EXPECT_EQ(h.engine->inspect().toneCut.coefs.low, 0.00006103515625f);
    EXPECT_EQ(h.engine->inspect().toneCut.coefs.high, 0.908447265625f);
}

TEST(SynthEngineSetupTest, InitClearsStateAndStartsVolumeController) {
    EngineHarness h;
    for (int32_t v = 0; v < kVoiceCount; ++v) EXPECT_EQ(h.owner(v), kNoChannel);
    for (int32_t c = 0; c < kChannelCount; ++c) {
        EXPECT_EQ(h.engine->inspect().channelState[c][kChannelStateProgram], 0);
        EXPECT_EQ(h.engine->inspect().channelState[c][7], 127);
        EXPECT_EQ(h.engine->inspect().channelState[c][1], 0);
    }
    EXPECT_EQ(h.engine->inspect().frameLength, kFrame);
    EXPECT_EQ(h.engine->inspect().runningStatus, 0u);
}

TEST(SynthEngineSetupTest, FrameLengthFollowsTheSampleRate) {
    struct Case {
        int32_t sampleRate;
        int32_t frameLength;
    };
    // Beyond 96 kHz the frame would outgrow the work buffers; it stops at their size.
    const Case cases[] = {{44100, 128}, {48000, 140}, {96000, 279}, {192000, kMaxFrameLength}};
    // The cases fit a frame of 128 at 44.1 kHz, scaled by the rate and rounded up: 48000 gives
    // 139.3, so 140, and 96000 gives 278.6, so 279.
    for (const Case& c : cases) {
        EngineHarness h;
        // The harness has already run init at its own rate. The engine is initialised again at the
        // case's rate, and the globals are set again, before the frame length is read.
        h.engine->init(h.patchMap.data(), static_cast<uint32_t>(h.patchMap.size()), c.sampleRate);
        h.engine->setGlobals(h.globals.data());
        EXPECT_EQ(h.engine->inspect().frameLength, c.frameLength) << c.sampleRate;
        h.send({noteOn(0), 60, 100});
        // Three whole frames at the new length must produce sound, so a note still renders at
        // every frame length.
        EXPECT_GT(peak(h.render(3 * c.frameLength)), 0.0f) << c.sampleRate;
    }
}

}  // namespace
}  // namespace synth::test
