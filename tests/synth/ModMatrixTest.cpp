// The modulation matrix: sources, amounts, clamping and which frame a
// voice and a channel read.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "synth/ModMatrix.h"
#include "synth/Patch.h"
#include "tests/synth/EngineHarness.h"

namespace synth::test {
namespace {

// Modulates a base of 100 on the given destination with a voice playing note
// 98 at velocity 127 (so source 0 gives 127, source 12 gives 100).
float modulated(std::vector<ModEntry> mods, int32_t destination = kVoicePanning) {
    TestPatch patch;
    patch.mods = std::move(mods);
    const std::vector<uint8_t> bytes = patch.bytes();
    // Note 98 gives a note source of (98 − 48) × 2 = 100, and channelState gives controller n the
    // value 10n.
    SynthVoice voice{};
    voice.note = 98;
    voice.velocity = 127.0f;
    const uint8_t channelState[kChannelStateSize] = {0, 10, 20, 30, 40, 50, 60, 70};
    // The array has room for both parameter sets, so any destination index below the full count
    // fits, and the range from 0 to the full count applies every entry.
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
    // Each entry adds source × (amount − 64) / 64 and then clamps. Controller 3 (30) at 96 adds
    // 15, and controller 7 (70) at 32 takes away 35. Velocity 127 at 0 would give −27, so it stops
    // at 0.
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
    // Each call applies only the entries whose destination falls in its range, and it indexes its
    // array from the start of that range, so the channel entry lands on
    // channelParams[kChannelVolume].
    applyModulation(Patch{bytes.data()}, voice, channelState, 0, kVoiceParamCount, voiceParams);
    applyModulation(Patch{bytes.data()}, voice, channelState, kModDestChannelFirst,
                    kChannelParamCount, channelParams);
    // Velocity 50 at amount 0 subtracts 50 in each set: 100 gives 50 and 90 gives 40.
    EXPECT_FLOAT_EQ(voiceParams[kVoicePanning], 50.0f);
    EXPECT_FLOAT_EQ(channelParams[kChannelVolume], 40.0f);
}

TEST(ModMatrixTest, ChannelWithoutVoiceTakesVoiceZeroAsSource) {
    TestPatch patch;
    patch.mods = {{kModSourceNote, 32, kModDestChannelFirst + kChannelVolume}};
    EngineHarness h({patch});
    h.send({noteOn(0), 60, 100, noteOn(0), 72, 100});  // voices 0 and 1 on channel 0
    // Rendering a single sample already fills channelParams.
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
    // Voice 0 goes to channel 1 at velocity 30. After channel 0 switches to the second patch, its
    // note-on takes voice 1 at velocity 100.
    h.send({noteOn(1), 60, 30, program(0), 1, noteOn(0), 60, 100});
    h.render(kFrame);
    EXPECT_EQ(h.engine->inspect().channelLastVoice[0], 1);
    // Reverb send 120 minus velocity 100 at amount 0 gives 20. This comes from voice 1; channel
    // 1's voice 0 at velocity 30 would give 90.
    EXPECT_FLOAT_EQ(h.engine->inspect().channelParams[0][kChannelReverbSend], 20.0f);
    h.render(kFrame * 400);  // the pluck has died away
    ASSERT_EQ(h.owner(1), kNoChannel);
    // Once voice 1 is freed, the channel still reads it as its last voice and keeps 20.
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
    // Voice parameters use the envelope from before this frame's tick, still 0, so panning stays
    // at its base. Channel parameters already use 127 × (96 − 64) / 64 = 63.5.
    EXPECT_EQ(h.engine->inspect().voiceParams[0][kVoicePanning], 0.0f);  // before the tick
    EXPECT_EQ(h.engine->inspect().channelParams[0][kChannelReverbSend], envelope * 0.5f);
    h.render(kFrame);
    // A frame later the voice sees the same 63.5.
    EXPECT_EQ(h.engine->inspect().voiceParams[0][kVoicePanning], envelope * 0.5f);
}

}  // namespace
}  // namespace synth::test
