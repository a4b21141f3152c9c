// Which voice a note gets, which voice is taken when none is free, and which
// voice a note-off releases.
#include <gtest/gtest.h>

#include "tests/synth/EngineHarness.h"

namespace synth::test {
namespace {

TestPatch withPolyphony(uint8_t polyphony) {
    TestPatch patch;
    patch.maxPolyphony = polyphony;
    return patch;
}

TEST(VoiceAllocationTest, NotesTakeTheLowestFreeVoice) {
    EngineHarness h;
    h.send({noteOn(0), 60, 100, noteOn(3), 62, 100, noteOn(0), 64, 100});
    EXPECT_EQ(h.owner(0), 0);
    EXPECT_EQ(h.owner(1), 3);
    EXPECT_EQ(h.owner(2), 0);
    EXPECT_EQ(h.voice(2).note, 64);
    EXPECT_EQ(h.engine->inspect().channelLastVoice[0], 2);
    EXPECT_EQ(h.engine->inspect().voiceStamp[2], 2u);
    EXPECT_EQ(h.engine->inspect().noteCounter, 3u);

    h.send({controller(3), 120, 0});  // frees voice 1
    h.send({noteOn(5), 70, 100});
    EXPECT_EQ(h.owner(1), 5);
}

TEST(VoiceAllocationTest, PolyphonyOneTakesOverTheChannelsVoice) {
    struct Case {
        uint8_t keySync;
        bool phaseRestarts;
    };
    for (const Case c : {Case{0, false}, Case{1, true}, Case{2, true}}) {
        TestPatch patch = withPolyphony(1);
        patch.keySync = c.keySync;
        EngineHarness h({patch});
        h.send({noteOn(0), 60, 100});
        h.render(kFrame + 5);  // the first frame runs and the phase moves on
        const uint32_t phase = h.voice(0).oscillators[0].phase;
        ASSERT_NE(phase, 0u);

        h.send({noteOn(0), 67, 90});
        EXPECT_EQ(h.voicesOwnedBy(0), 1) << int(c.keySync);
        EXPECT_EQ(h.owner(0), 0);
        EXPECT_EQ(h.voice(0).note, 67);
        EXPECT_EQ(h.voice(0).velocity, 90.0f);
        EXPECT_EQ(h.voice(0).oscillators[0].phase, c.phaseRestarts ? 0u : phase) << int(c.keySync);
    }
}

TEST(VoiceAllocationTest, FullChannelStealsItsOldestReleasedVoiceFirst) {
    EngineHarness h({withPolyphony(3)});
    h.send({noteOn(0), 60, 100, noteOn(0), 62, 100, noteOn(0), 64, 100});
    h.send({noteOff(0), 64, 0, noteOff(0), 62, 0});  // voices 2 and 1 released
    h.send({noteOn(0), 65, 100});
    EXPECT_EQ(h.voice(1).note, 65);  // released and older than voice 2
    h.send({noteOn(0), 67, 100});
    EXPECT_EQ(h.voice(2).note, 67);
    h.send({noteOn(0), 69, 100});  // none released: the oldest held one, voice 0
    EXPECT_EQ(h.voice(0).note, 69);
    EXPECT_EQ(h.voicesOwnedBy(0), 3);
    EXPECT_EQ(h.owner(3), kNoChannel);
}

TEST(VoiceAllocationTest, AllVoicesBusyStealsReleasedVoicesOfAnyChannelOldestFirst) {
    EngineHarness h;
    // 64 voices over four channels: voice v plays note 40 + v/4 on channel v % 4.
    for (int32_t v = 0; v < kVoiceCount; ++v) {
        h.send({noteOn(v % 4), static_cast<uint8_t>(40 + v / 4), 100});
    }
    ASSERT_EQ(h.owner(63), 3);
    h.send({noteOff(2), 40 + 10, 0});  // voice 42
    h.send({noteOff(1), 40 + 5, 0});   // voice 21: released later, but older

    h.send({noteOn(9), 90, 100});
    EXPECT_EQ(h.owner(21), 9);
    h.send({noteOn(9), 91, 100});
    EXPECT_EQ(h.owner(42), 9);
    h.send({noteOn(9), 92, 100});  // nothing released: the oldest voice of all
    EXPECT_EQ(h.owner(0), 9);
    EXPECT_EQ(h.voice(0).note, 92);
}

TEST(VoiceAllocationTest, SameNoteTwiceTakesTwoVoicesAndOneNoteOffReleasesTheLowerIndex) {
    EngineHarness h;
    h.send({noteOn(0), 60, 100, noteOn(0), 60, 100});
    EXPECT_EQ(h.voicesOwnedBy(0), 2);
    h.send({noteOff(0), 60, 0});
    EXPECT_EQ(h.voice(0).gate, 0);
    EXPECT_EQ(h.voice(1).gate, 1);
    h.send({noteOff(0), 60, 0});
    EXPECT_EQ(h.voice(1).gate, 0);
}

TEST(VoiceAllocationTest, VelocityZeroIsANoteOff) {
    EngineHarness h;
    h.send({noteOn(0), 60, 100, noteOn(0), 60, 100, noteOn(0), 60, 0});
    EXPECT_EQ(h.voicesOwnedBy(0), 2);
    EXPECT_EQ(h.voice(0).gate, 0);
    EXPECT_EQ(h.voice(1).gate, 1);
    EXPECT_EQ(h.engine->inspect().noteCounter, 2u);
}

TEST(VoiceAllocationTest, NoteOffOnlyReleasesTheChannelsHeldVoiceOfThatNote) {
    EngineHarness h;
    h.send({noteOn(1), 60, 100, noteOn(0), 61, 100, noteOn(0), 60, 100});
    h.send({noteOff(0), 60, 0});
    EXPECT_EQ(h.voice(0).gate, 1);  // channel 1
    EXPECT_EQ(h.voice(1).gate, 1);  // note 61
    EXPECT_EQ(h.voice(2).gate, 0);
}

TEST(VoiceAllocationTest, NotesWithoutAPlayablePatchAreIgnored) {
    // Program 0 allows no voice; program 1 is not in the patch map.
    EngineHarness h({withPolyphony(0)});
    h.send({noteOn(0), 60, 100});
    h.send({program(1), 1, noteOn(1), 60, 100});
    for (int32_t v = 0; v < kVoiceCount; ++v) EXPECT_EQ(h.owner(v), kNoChannel);
    EXPECT_EQ(h.engine->inspect().noteCounter, 0u);
    EXPECT_EQ(peak(h.render(4 * kFrame)), 0.0f);
}

TEST(VoiceAllocationTest, VoiceIsFreeAgainWhenItsAmplitudeEnvelopeEnds) {
    EngineHarness h({pluckPatch()});
    h.send({noteOn(0), 60, 100});
    int32_t frames = 0;
    while (h.owner(0) == 0 && frames < 2000) {
        h.render(kFrame);
        ++frames;
    }
    ASSERT_EQ(h.owner(0), kNoChannel) << "the pluck's decay ends the held note";
    EXPECT_EQ(h.voice(0).envelopes[0].stage, EnvStage::Idle);
    EXPECT_EQ(h.voice(0).gate, 1);  // still held: the envelope, not the key, ends a voice

    h.send({noteOn(2), 50, 100});
    EXPECT_EQ(h.owner(0), 2);
}

}  // namespace
}  // namespace synth::test
