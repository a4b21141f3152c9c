// Reading event blocks: running status, message lengths, system bytes, resets,
// program changes and controllers.
#include <gtest/gtest.h>

#include "tests/synth/EngineHarness.h"

namespace synth::test {
namespace {

TEST(EventProcessingTest, RunningStatusCarriesAcrossBlocks) {
    EngineHarness h;
    h.send({noteOn(2), 60, 100, 62, 100});
    // No status byte here: the running status kept from the last block makes 64, 100 a third
    // note-on on channel 2, which voice 2 takes.
    h.send({64, 100});
    EXPECT_EQ(h.voicesOwnedBy(2), 3);
    EXPECT_EQ(h.voice(2).note, 64);
    EXPECT_EQ(h.engine->inspect().runningStatus, noteOn(2));
}

TEST(EventProcessingTest, LeadingDataBytesAfterInitEndTheBlock) {
    EngineHarness h;
    // Straight after init the running status is 0, so the leading 60 belongs to no message and
    // ends the block; the note-on after it is never read.
    h.send({60, 100, noteOn(0), 64, 100});
    EXPECT_EQ(h.voicesOwnedBy(0), 0);
    EXPECT_EQ(h.engine->inspect().runningStatus, 0u);
}

TEST(EventProcessingTest, EachMessageConsumesItsDataBytes) {
    struct Case {
        const char* what;
        std::vector<uint8_t> message;
    };
    const Case cases[] = {
        {"key pressure", {0xA0, 60, 10}},
        {"channel pressure", {0xD0, 10}},
        {"pitch bend", {pitchBend(0), 0, 64}},
        {"controller 0", {controller(0), 0, 5}},
        {"system byte", {0xF8}},
        {"system byte and a stray data byte", {0xF8, 60}},
    };
    for (const Case& c : cases) {
        EngineHarness h;
        std::vector<uint8_t> block = c.message;
        // Each message is followed by a note-on, so if it took a data byte too few or too many, 64
        // would not be read as the note and voice 0 would not hold it.
        block.insert(block.end(), {noteOn(0), 64, 100, kEnd});
        h.engine->processEvents(block.data());
        EXPECT_EQ(h.voicesOwnedBy(0), 1) << c.what;
        EXPECT_EQ(h.voice(0).note, 64) << c.what;
    }
}

TEST(EventProcessingTest, EndMarkerStopsTheBlock) {
    EngineHarness h;
    // The first kEnd stops processing, so the second note-on in the same buffer is never read.
    const uint8_t block[] = {noteOn(0), 60, 100, kEnd, noteOn(0), 62, 100, kEnd};
    h.engine->processEvents(block);
    EXPECT_EQ(h.voicesOwnedBy(0), 1);
}

TEST(EventProcessingTest, ResetRebuildsTheEngineMidBlock) {
    EngineHarness h;
    h.send({noteOn(0), 60, 100, controller(0), 3, 50, program(1), 1});
    // The 7 samples past whole frames leave the engine part way into a frame before the reset.
    h.render(3 * kFrame + 7);
    // The note-on before kReset is wiped with the rest of the state; the one after it, on channel
    // 4, is the rebuilt engine's first note, so it takes voice 0 and noteCounter is 1.
    h.send({noteOn(0), 60, 100, kReset, noteOn(4), 62, 100});
    EXPECT_EQ(h.voicesOwnedBy(0), 0);
    EXPECT_EQ(h.engine->inspect().channelState[1][kChannelStateProgram], 0);
    EXPECT_EQ(h.engine->inspect().channelState[0][3], 0);
    EXPECT_EQ(h.owner(0), 4);
    EXPECT_EQ(h.voice(0).note, 62);
    EXPECT_EQ(h.engine->inspect().noteCounter, 1u);
    EXPECT_EQ(h.engine->inspect().frameRemainder, 0);
    // Global effects are off again until setGlobals: silence.
    EXPECT_EQ(h.engine->inspect().toneCut.coefs.high, 0.0f);
    EXPECT_EQ(peak(h.render(2 * kFrame)), 0.0f);
}

TEST(EventProcessingTest, DataBytesAfterAResetEndTheBlock) {
    EngineHarness h;
    // The reset clears the running status as init does, so 62, 100 have no status and end the
    // block.
    h.send({noteOn(0), 60, 100, kReset, 62, 100});
    EXPECT_EQ(h.voicesOwnedBy(0), 0);
    EXPECT_EQ(h.engine->inspect().runningStatus, 0u);
}

TEST(EventProcessingTest, ProgramChangeFreesTheChannelsVoicesOnlyWhenItChanges) {
    EngineHarness h({TestPatch{}, TestPatch{}});
    h.send({noteOn(0), 60, 100, noteOn(1), 60, 100});
    // Controllers 1, 6 and 7 on channel 0 get 11, 66 and 77 before the program messages.
    h.send({controller(0), 1, 11, controller(0), 6, 66, controller(0), 7, 77});

    h.send({program(0), 0});  // already selected
    EXPECT_EQ(h.voicesOwnedBy(0), 1);
    // Even an unchanged program clears controllers 1 and 6, while controller 7 and the sounding
    // voice stay.
    EXPECT_EQ(h.engine->inspect().channelState[0][1], 0);
    EXPECT_EQ(h.engine->inspect().channelState[0][6], 0);
    EXPECT_EQ(h.engine->inspect().channelState[0][7], 77);

    h.send({program(0), 0x81});  // the top bit is dropped: program 1
    EXPECT_EQ(h.engine->inspect().channelState[0][kChannelStateProgram], 1);
    EXPECT_EQ(h.voicesOwnedBy(0), 0);
    EXPECT_EQ(h.voice(0).gate, 1);  // dropped, not released
    EXPECT_EQ(h.voicesOwnedBy(1), 1);
}

TEST(EventProcessingTest, ControllersOneToSevenAreStored) {
    EngineHarness h;
    // One controller status carries four number and value pairs under running status.
    h.send({controller(5), 1, 10, 4, 40, 7, 70, 8, 80});
    EXPECT_EQ(h.engine->inspect().channelState[5][1], 10);
    EXPECT_EQ(h.engine->inspect().channelState[5][4], 40);
    EXPECT_EQ(h.engine->inspect().channelState[5][7], 70);
    EXPECT_EQ(h.engine->inspect().channelState[5][kChannelStateProgram], 0);  // 8 is ignored
}

TEST(EventProcessingTest, AllSoundOffResetsAndFreesTheChannelsVoices) {
    EngineHarness h;
    h.send({noteOn(0), 60, 100, noteOn(1), 60, 100, noteOn(0), 64, 100});
    // Rendering moves the oscillators on, so a phase of 0 afterwards shows that controller 120
    // reset voice 0.
    h.render(2 * kFrame + 3);
    ASSERT_NE(h.voice(0).oscillators[0].phase, 0u);
    h.send({controller(0), 120, 0});
    EXPECT_EQ(h.owner(0), kNoChannel);
    EXPECT_EQ(h.owner(2), kNoChannel);
    EXPECT_EQ(h.owner(1), 1);
    EXPECT_EQ(h.voice(0).oscillators[0].phase, 0u);
    EXPECT_EQ(h.voice(0).envelopes[0].stage, EnvStage::Idle);
    EXPECT_NE(h.voice(1).oscillators[0].phase, 0u);
}

TEST(EventProcessingTest, AllNotesOffReleasesEveryVoiceOfTheChannel) {
    // Each of these ends the gate of channel 0's voices but, unlike 120, keeps them owned so their
    // release still sounds.
    for (uint8_t number : {123, 124, 127}) {
        EngineHarness h;
        h.send({noteOn(0), 60, 100, noteOn(1), 60, 100, noteOn(0), 64, 100});
        h.send({controller(0), number, 0});
        EXPECT_EQ(h.voice(0).gate, 0) << int(number);
        EXPECT_EQ(h.voice(2).gate, 0) << int(number);
        EXPECT_EQ(h.voice(1).gate, 1) << int(number);
        EXPECT_EQ(h.voicesOwnedBy(0), 2) << "released voices sound on";
    }
}

TEST(EventProcessingTest, SpeechChannelHooksClearTheWaitFlags) {
    // The text waits for a note-on, then for a note-off: each hook clears
    // only its own wait, and only on the speech channel.
    EngineHarness h;
    const char* texts[kSpeechTextCount] = {"!_"};
    h.engine->setSpeechTexts(texts);
    // Bound once and read after each send, so each check sees the state at that point.
    const SpeechVoice& speech = h.engine->inspect().speech;
    h.render(kFrame);
    ASSERT_TRUE(speech.waitForNoteOn);
    // A note-off on the speech channel, and a note-on or all-notes-off on channel 3, must leave
    // the note-on wait in place.
    h.send({noteOff(kSpeechChannel), 60, 0});
    h.send({noteOn(3), 60, 100, controller(3), 123, 0});
    EXPECT_TRUE(speech.waitForNoteOn);
    h.send({noteOn(kSpeechChannel), 60, 100});
    EXPECT_FALSE(speech.waitForNoteOn);

    h.render(20 * kFrame);
    ASSERT_TRUE(speech.waitForNoteOff);
    // Neither a speech-channel note-on nor all-notes-off on channel 3 clears the note-off wait;
    // only controller 123 on the speech channel does.
    h.send({noteOn(kSpeechChannel), 62, 100, controller(3), 123, 0});
    EXPECT_TRUE(speech.waitForNoteOff);
    h.send({controller(kSpeechChannel), 123, 0});
    EXPECT_FALSE(speech.waitForNoteOff);
}

TEST(EventProcessingTest, SpeechTextsAreCopied) {
    EngineHarness h;
    const char* texts[kSpeechTextCount] = {"!hEH_lOW ", "sAA "};
    h.engine->setSpeechTexts(texts);
    // Clearing the caller's array leaves the engine's entry, since the engine holds its own array
    // of pointers; entries not given stay null.
    texts[0] = nullptr;
    EXPECT_STREQ(h.engine->inspect().speech.texts[0], "!hEH_lOW ");
    EXPECT_STREQ(h.engine->inspect().speech.texts[1], "sAA ");
    EXPECT_EQ(h.engine->inspect().speech.texts[2], nullptr);
    EXPECT_STREQ(h.engine->inspect().speech.textPosition, "!hEH_lOW ");
}

}  // namespace
}  // namespace synth::test
