// Patch map lookup, the modulation matrix and the set-up entry points.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "synth/ModMatrix.h"
#include "synth/Patch.h"
#include "synth/units/RateConstants.h"
#include "tests/synth/EngineHarness.h"

namespace synth::test {
namespace {

// ---------------------------------------------------------------- patch map

TEST(PatchMapTest, FindsEachProgramsPatch) {
    TestPatch first;
    first.volume = 11;
    TestPatch second;
    second.volume = 22;
    second.mods = {{kModSourceVelocity, 80, kVoicePanning}};
    const std::vector<uint8_t> bytes = buildPatchMap({first, second});
    const PatchMap map{bytes.data(), static_cast<uint32_t>(bytes.size())};

    EXPECT_EQ(map.patch(0).channelParam(kChannelVolume), 11);
    EXPECT_EQ(map.patch(1).channelParam(kChannelVolume), 22);
    EXPECT_EQ(map.patch(1).modCount(), 1);
    EXPECT_EQ(map.patch(1).modEntry(0).amount, 80);
}

TEST(PatchMapTest, ProgramWithoutWholePatchInsideTheMapIsEmpty) {
    TestPatch withMods;
    withMods.mods = {{kModSourceVelocity, 80, kVoicePanning}, {kModSourceNote, 70, 3}};
    const std::vector<uint8_t> bytes = buildPatchMap({TestPatch{}, withMods});
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    const uint32_t lastModEnd = size;
    const uint32_t secondHeaderEnd = size - 2 * kModEntrySize;

    struct Case {
        const char* what;
        int32_t program;
        uint32_t mapSize;
        bool valid;
    };
    const Case cases[] = {
        {"whole map", 1, size, true},
        {"negative program", -1, size, false},
        {"beyond the offset table", 127, size, false},
        {"offset table entry cut off", 1, 6, false},
        {"header cut off", 1, secondHeaderEnd - 1, false},
        {"last modulation entry cut off", 1, lastModEnd - 1, false},
        {"empty map", 0, 0, false},
    };
    for (const Case& c : cases) {
        const PatchMap map{bytes.data(), c.mapSize};
        EXPECT_EQ(map.patch(c.program).valid(), c.valid) << c.what;
    }
    EXPECT_FALSE((PatchMap{nullptr, 100}.patch(0).valid()));
}

TEST(PatchMapTest, OffsetPastTheMapIsEmpty) {
    std::vector<uint8_t> bytes = buildPatchMap({TestPatch{}});
    bytes[0] = 0xF0;
    bytes[3] = 0xFF;  // offset near 2^32: must not wrap into the map
    const PatchMap map{bytes.data(), static_cast<uint32_t>(bytes.size())};
    EXPECT_FALSE(map.patch(0).valid());
}

// The table ends where the first patch begins: the programs after it read
// as no patch, though the patch bytes there would read as offsets into the
// map (a bank of five, as the show's, asked for a General MIDI program).
TEST(PatchMapTest, TheTableEndsWhereTheFirstPatchBegins) {
    std::vector<TestPatch> five(5);
    for (size_t i = 0; i < five.size(); ++i) five[i].volume = static_cast<uint8_t>(10 + i);
    std::vector<uint8_t> bytes = buildPatchMap(five);
    // Patch bytes that, read as offsets, point at whole patches inside the map.
    const uint32_t inside = 4 * 5;
    for (size_t at = inside; at + 4 <= bytes.size(); at += 4) {
        if (at >= inside + 2 * kPatchModEntries) break;
        bytes[at] = static_cast<uint8_t>(inside);
        bytes[at + 1] = bytes[at + 2] = bytes[at + 3] = 0;
    }
    const PatchMap map{bytes.data(), static_cast<uint32_t>(bytes.size())};
    EXPECT_EQ(map.programCount(), 5u);
    for (int32_t program = 0; program < 5; ++program) EXPECT_TRUE(map.patch(program).valid());
    for (int32_t program = 5; program < kMaxPrograms; ++program) {
        EXPECT_FALSE(map.patch(program).valid()) << program;
    }

    struct Case {
        const char* what;
        std::vector<uint32_t> offsets;  // the table's first entries
        uint32_t programs;
    };
    const Case cases[] = {
        {"a patch right after one entry", {4}, 1},
        {"the second offset lower than the first", {40, 12, 8}, 2},
        {"an offset into the table ends it before that entry", {16, 4}, 1},
        {"offset 0 leaves no table", {0}, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> table(200, 0);
        for (size_t i = 0; i < c.offsets.size(); ++i) {
            for (int k = 0; k < 4; ++k)
                table[4 * i + k] = static_cast<uint8_t>(c.offsets[i] >> (8 * k));
        }
        const PatchMap m{table.data(), static_cast<uint32_t>(table.size())};
        EXPECT_EQ(m.programCount(), c.programs) << c.what;
        for (int32_t program = 0; program < kMaxPrograms; ++program) {
            if (program >= static_cast<int32_t>(c.programs)) {
                EXPECT_FALSE(m.patch(program).valid()) << c.what << ", program " << program;
            }
        }
    }
}

// ---------------------------------------------------------------- modulation

// Modulates a base of 100 on the given destination with a voice playing note
// 98 at velocity 127 (so source 0 gives 127, source 12 gives 100).
float modulated(std::vector<ModEntry> mods, int32_t destination = kVoicePanning) {
    TestPatch patch;
    patch.mods = std::move(mods);
    const std::vector<uint8_t> bytes = patch.bytes();
    SynthVoice voice{};
    voice.note = 98;
    voice.velocity = 127.0f;
    const uint8_t channelState[kChannelStateSize] = {0, 10, 20, 30, 40, 50, 60, 70};
    float params[kVoiceParamCount + kChannelParamCount] = {};
    params[destination] = 100.0f;
    applyModulation(Patch{bytes.data()}, voice, channelState, 0,
                    kVoiceParamCount + kChannelParamCount, params);
    return params[destination];
}

TEST(ModMatrixTest, SourcesAndAmounts) {
    struct Case {
        const char* what;
        ModEntry entry;
        float expected;
    };
    const Case cases[] = {
        {"amount 64 does nothing", {kModSourceVelocity, 64, 0}, 100.0f},
        {"velocity at amount 0 subtracts it all", {kModSourceVelocity, 0, 0}, 0.0f},
        {"controller 3 at amount 96", {3, 96, 0}, 100.0f + 30.0f * 0.5f},
        {"controller 7 at amount 32", {kModSourceController7, 32, 0}, 100.0f - 35.0f},
        {"note counts 2 per key from 48", {kModSourceNote, 32, 0}, 100.0f - 50.0f},
        {"every source above 12 is the note", {200, 32, 0}, 100.0f - 50.0f},
        {"destination 88 and above is ignored", {kModSourceVelocity, 0, kModDestEnd}, 100.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(modulated({c.entry}), c.expected) << c.what;
}

TEST(ModMatrixTest, ClampFollowsEveryEntry) {
    // +125 clamps at 128, then -100 leaves 28; without the clamp between them it would be 125.
    EXPECT_FLOAT_EQ(modulated({{kModSourceVelocity, 127, 0}, {kModSourceNote, 0, 0}}), 28.0f);
    // The other order: -100 reaches 0, then +127 * 63/64.
    EXPECT_FLOAT_EQ(modulated({{kModSourceNote, 0, 0}, {kModSourceVelocity, 127, 0}}),
                    127.0f * 63.0f / 64.0f);
}

TEST(ModMatrixTest, EntriesOutsideTheRangeAreLeftForTheOtherParameterSet) {
    TestPatch patch;
    patch.mods = {{kModSourceVelocity, 0, kVoicePanning},
                  {kModSourceVelocity, 0, kModDestChannelFirst + kChannelVolume}};
    const std::vector<uint8_t> bytes = patch.bytes();
    SynthVoice voice{};
    voice.velocity = 50.0f;
    const uint8_t channelState[kChannelStateSize] = {};
    float voiceParams[kVoiceParamCount] = {};
    float channelParams[kChannelParamCount] = {};
    voiceParams[kVoicePanning] = 100.0f;
    channelParams[kChannelVolume] = 90.0f;
    applyModulation(Patch{bytes.data()}, voice, channelState, 0, kVoiceParamCount, voiceParams);
    applyModulation(Patch{bytes.data()}, voice, channelState, kModDestChannelFirst,
                    kChannelParamCount, channelParams);
    EXPECT_FLOAT_EQ(voiceParams[kVoicePanning], 50.0f);
    EXPECT_FLOAT_EQ(channelParams[kChannelVolume], 40.0f);
}

TEST(ModMatrixTest, ChannelWithoutVoiceTakesVoiceZeroAsSource) {
    TestPatch patch;
    patch.mods = {{kModSourceNote, 32, kModDestChannelFirst + kChannelVolume}};
    EngineHarness h({patch});
    h.send({noteOn(0), 60, 100, noteOn(0), 72, 100});  // voices 0 and 1 on channel 0
    h.render(1);
    // Volume 127 minus half the note source: channel 0 follows voice 1 (note
    // 72), channel 3, which never played, voice 0 (note 60).
    EXPECT_FLOAT_EQ(h.engine->inspect().channelParams[0][kChannelVolume], 127.0f - 24.0f);
    EXPECT_FLOAT_EQ(h.engine->inspect().channelParams[3][kChannelVolume], 127.0f - 12.0f);
}

TEST(ModMatrixTest, ChannelFollowsItsLastVoiceEvenAfterItEnded) {
    TestPatch patch = pluckPatch();
    patch.mods = {{kModSourceVelocity, 0, kModDestChannelFirst + kChannelReverbSend}};
    patch.reverbSend = 120;
    EngineHarness h({patch, patch});
    h.send({noteOn(1), 60, 30, program(0), 1, noteOn(0), 60, 100});
    h.render(kFrame);
    EXPECT_EQ(h.engine->inspect().channelLastVoice[0], 1);
    EXPECT_FLOAT_EQ(h.engine->inspect().channelParams[0][kChannelReverbSend], 20.0f);
    h.render(kFrame * 400);  // the pluck has died away
    ASSERT_EQ(h.owner(1), kNoChannel);
    EXPECT_FLOAT_EQ(h.engine->inspect().channelParams[0][kChannelReverbSend], 20.0f);
}

TEST(ModMatrixTest, VoicesSeeLastFramesEnvelopeAndChannelsThisFrames) {
    TestPatch patch;
    patch.panning = 0;
    patch.reverbSend = 0;
    patch.mods = {{kModSourceEnvelope1, 96, kVoicePanning},
                  {kModSourceEnvelope1, 96, kModDestChannelFirst + kChannelReverbSend}};
    EngineHarness h({patch});
    h.send({noteOn(0), 60, 100});
    h.render(1);
    // Instant attack: envelope 1 gives 128 * 127/128 = 127 from the first tick.
    const float envelope = h.voice(0).envelopes[0].output;
    ASSERT_EQ(envelope, 127.0f);
    EXPECT_EQ(h.engine->inspect().voiceParams[0][kVoicePanning], 0.0f);  // before the tick
    EXPECT_EQ(h.engine->inspect().channelParams[0][kChannelReverbSend], envelope * 0.5f);
    h.render(kFrame);
    EXPECT_EQ(h.engine->inspect().voiceParams[0][kVoicePanning], envelope * 0.5f);
}

// ---------------------------------------------------------------- set-up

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
    for (const Case& c : cases) {
        EngineHarness h;
        h.engine->init(h.patchMap.data(), static_cast<uint32_t>(h.patchMap.size()), c.sampleRate);
        h.engine->setGlobals(h.globals.data());
        EXPECT_EQ(h.engine->inspect().frameLength, c.frameLength) << c.sampleRate;
        h.send({noteOn(0), 60, 100});
        EXPECT_GT(peak(h.render(3 * c.frameLength)), 0.0f) << c.sampleRate;
    }
}

}  // namespace
}  // namespace synth::test
