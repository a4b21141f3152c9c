// The speech voice's text reader: sound timing, repeat counts, waits, pauses,
// restarts and text selection; and its place in the engine: the hooks of
// channel 15 and silence while the channel has no voice.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "synth/SpeechTables.h"
#include "synth/SpeechVoice.h"
#include "synth/units/SynthMath.h"
#include "tests/synth/EngineHarness.h"

namespace synth::test {
namespace {

constexpr int32_t kAh = 60;  // sounds
constexpr int32_t kPause = kPauseSound;
constexpr int32_t kSelectText = 4;  // controllers
constexpr int32_t kSpeedBase = 63;  // controller 4 from here: speed = value - 63

// A speech voice reading texts[0], as the engine sets it up.
struct Reader {
    SpeechVoice voice{};
    const char* texts[kSpeechTextCount] = {};

    explicit Reader(const char* text) {
        texts[0] = text;
        voice.setSampleRate(kTestRate);
        voice.init();
        voice.setTexts(texts);
    }

    // The current sound of each tick, until a tick sets a wait flag (that tick
    // not included) or the limit is reached.
    std::vector<int32_t> soundsUntilWait(int32_t limit = 10000) {
        std::vector<int32_t> sounds;
        for (int32_t i = 0; i < limit; ++i) {
            voice.tick();
            if (voice.waitForNoteOn || voice.waitForNoteOff) break;
            sounds.push_back(voice.currentSound);
        }
        return sounds;
    }
};

// The sounds as runs: (sound, number of ticks).
std::vector<std::pair<int32_t, int32_t>> runs(const std::vector<int32_t>& sounds) {
    std::vector<std::pair<int32_t, int32_t>> result;
    for (int32_t s : sounds) {
        if (result.empty() || result.back().first != s) result.push_back({s, 0});
        ++result.back().second;
    }
    return result;
}

using Runs = std::vector<std::pair<int32_t, int32_t>>;

TEST(SpeechVoiceTest, SoundLastsRepeatTimesItsStepsTimesTheSpeed) {
    struct Case {
        const char* text;
        int32_t speedValue;  // controller 4, or 0 for the default speed of 3
        int32_t frames;
    };
    const Case cases[] = {
        {"ah_", 0, 18},     // 6 steps of 3 frames
        {"4ah_", 0, 72},    // 4 x 6 steps
        {"0ah_", 0, 18},    // 0 counts as 1
        {"12ah_", 0, 216},  // several digits
        {"4ah_", 65, 48},   // speed 2
        // Speed 0 would make a step last no frame; it counts as speed 1.
        {"ah_", 63, 6},
    };
    for (const Case& c : cases) {
        Reader r(c.text);
        if (c.speedValue != 0) r.voice.setController(kSelectText, c.speedValue);
        EXPECT_EQ(runs(r.soundsUntilWait()), (Runs{{kAh, c.frames}})) << c.text;
        EXPECT_TRUE(r.voice.waitForNoteOff) << c.text;
        const int32_t speed = c.speedValue != 0 ? std::max(c.speedValue - kSpeedBase, 1) : 3;
        EXPECT_EQ(r.voice.speed, speed) << c.text;
    }
}

TEST(SpeechVoiceTest, CapitalsReadAsLowerCase) {
    Reader upper("!DHAX_ !kwIH_k SH TH");
    Reader lower("!dhax_ !kwih_k sh th");
    for (int32_t i = 0; i < 400; ++i) {
        upper.voice.tick();
        lower.voice.tick();
        ASSERT_EQ(upper.voice.currentSound, lower.voice.currentSound) << i;
        ASSERT_EQ(upper.voice.waitForNoteOn, lower.voice.waitForNoteOn) << i;
        ASSERT_EQ(upper.voice.waitForNoteOff, lower.voice.waitForNoteOff) << i;
        if (upper.voice.waitForNoteOn) {
            upper.voice.noteOn();
            lower.voice.noteOn();
        }
        if (upper.voice.waitForNoteOff) {
            upper.voice.noteOff();
            lower.voice.noteOff();
        }
    }
}

TEST(SpeechVoiceTest, PhonemeSoundsPlayInSequence) {
    // k: closure, burst, aspiration, each with its own length.
    Reader r("k_");
    const SpeechSoundTable& table = speechSounds();
    Runs expected;
    for (int32_t sound : {31, 32, 33}) {
        expected.push_back({sound, 3 * static_cast<int32_t>(table[sound][kSoundDuration])});
    }
    EXPECT_EQ(runs(r.soundsUntilWait()), expected);
}

TEST(SpeechVoiceTest, UnmatchedCharacterCostsOnePause) {
    Reader r("ah ah_");
    EXPECT_EQ(runs(r.soundsUntilWait()), (Runs{{kAh, 18}, {kPause, 15}, {kAh, 18}}));
    Reader unknown("ahxah_");
    EXPECT_EQ(runs(unknown.soundsUntilWait()), (Runs{{kAh, 18}, {kPause, 15}, {kAh, 18}}));
}

// A new bank's texts while text 1 is being read at offset 3: the reader goes on
// at the same place in the new copy only when that copy holds the same text.
TEST(SpeechVoiceTest, NewTextsKeepThePlaceOnlyInAnUnchangedText) {
    struct Case {
        const char* name;
        const char* newText1;  // the new bank's text 1 (null: none)
        bool keepsPlace;
    };
    const Case cases[] = {
        {"same text, new copy", "ahahahah", true},
        {"text changed", "ahahahoo", false},
        {"text gone", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text0 = "ah";
        const std::string oldText1 = "ahahahah";
        const char* oldTexts[kSpeechTextCount] = {text0.c_str(), oldText1.c_str()};
        SpeechVoice voice{};
        voice.setSampleRate(kTestRate);
        voice.init();
        voice.setTexts(oldTexts);
        voice.textStart = oldTexts[1];
        voice.textPosition = oldTexts[1] + 3;

        // Fresh copies, so the pointers differ even where the texts do not.
        const std::string newText0 = text0;
        const std::string newText1 = c.newText1 != nullptr ? c.newText1 : "";
        const char* newTexts[kSpeechTextCount] = {
            newText0.c_str(), c.newText1 != nullptr ? newText1.c_str() : nullptr};
        voice.changeTexts(newTexts);

        EXPECT_EQ(voice.texts[1], newTexts[1]);
        if (c.keepsPlace) {
            EXPECT_EQ(voice.textStart, newTexts[1]);
            EXPECT_EQ(voice.textPosition, newTexts[1] + 3);
        } else {
            EXPECT_EQ(voice.textStart, newTexts[0]);
            EXPECT_EQ(voice.textPosition, newTexts[0]);
        }
    }
}

TEST(SpeechVoiceTest, TextStartingWithAWaitLoopsOnePauseThenWaitsAgain) {
    Reader r("!ah");
    EXPECT_TRUE(r.soundsUntilWait().empty());
    EXPECT_TRUE(r.voice.waitForNoteOn);
    r.voice.noteOn();
    // After the restart the pause's first step lasts one frame: 1 + 4 x 3.
    EXPECT_EQ(runs(r.soundsUntilWait()), (Runs{{kAh, 18}, {kPause, 13}}));
    EXPECT_TRUE(r.voice.waitForNoteOn);
    EXPECT_EQ(r.voice.textPosition, r.voice.textStart + 1);
    r.voice.noteOn();
    EXPECT_EQ(runs(r.soundsUntilWait()), (Runs{{kAh, 18}, {kPause, 13}}));
}

TEST(SpeechVoiceTest, TextRestartsAtItsEnd) {
    // After the restart the first step lasts one frame: s takes 1 + 11 x 3.
    Reader r("sah");
    EXPECT_EQ(runs(r.soundsUntilWait(36 + 18 + 34 + 18)),
              (Runs{{54, 36}, {kAh, 18}, {54, 34}, {kAh, 18}}));
}

TEST(SpeechVoiceTest, DigitsAtTheEndOfATextRepeatAPauseAndNeverReadPastTheEnd) {
    // The text alone in a heap block of its own size, so a read past its zero
    // is caught by AddressSanitizer as well as by the position check.
    for (const char* text : {"ah9", "4"}) {
        const size_t size = std::strlen(text) + 1;
        auto block = std::make_unique<char[]>(size);
        std::memcpy(block.get(), text, size);
        Reader r(block.get());
        for (int32_t i = 0; i < 2000; ++i) {
            r.voice.tick();
            ASSERT_GE(r.voice.textPosition, block.get()) << text << " tick " << i;
            ASSERT_LT(r.voice.textPosition, block.get() + size) << text << " tick " << i;
        }
    }
    // The count stretches the pause; then the text starts again (its first
    // step one frame long).
    Reader r("ah9");
    EXPECT_EQ(runs(r.soundsUntilWait(18 + 135 + 16 + 135)),
              (Runs{{kAh, 18}, {kPause, 135}, {kAh, 16}, {kPause, 135}}));
}

TEST(SpeechVoiceTest, InitResetsBeforeTheFormantScaleIsSet) {
    // The reset runs on the cleared record (formant scale 0): the pause's F1
    // then sits at 0 Hz, b = 2r, and the first render ramps to the scaled one.
    Reader r("ah_");
    constexpr float kPauseF1Width = 60.0f;
    const float radius = std::exp(-kPi * kPauseF1Width / static_cast<float>(kTestRate));
    constexpr int32_t kF1b = 3 * 1 + 1;
    EXPECT_NEAR(r.voice.coefs[kF1b], 2.0f * radius, 1e-6f);
    EXPECT_EQ(r.voice.formantScale, 1.0f);
    EXPECT_EQ(r.voice.speed, kSpeechDefaultSpeed);
}

TEST(SpeechVoiceTest, GlideWeightFollowsTheRankRatioAsAnExponent) {
    // d's last sound (rank 5) into ah (rank 2): t = (17/18)^2.5 at the first
    // ah tick; a linear glide would give 17/18 = 0.9444.
    Reader r("dah_");
    const SpeechSoundTable& table = speechSounds();
    int32_t ticks = 0;
    while (r.voice.currentSound != kAh && ticks < 200) {
        r.voice.tick();
        ++ticks;
    }
    ASSERT_EQ(r.voice.currentSound, kAh);
    EXPECT_EQ(r.voice.previousSound, 15);
    EXPECT_EQ(table[15][kSoundRank] / table[kAh][kSoundRank], 2.5f);
    EXPECT_EQ(r.voice.targetEarlierSound, 15);
    EXPECT_NEAR(r.voice.targetWeight, 0.86684f, 2e-5f);
}

TEST(SpeechVoiceTest, WaitsHoldTheLastSoundUntilTheirEvent) {
    Reader r("ah_s");
    r.soundsUntilWait();
    ASSERT_TRUE(r.voice.waitForNoteOff);
    r.voice.noteOn();  // the wrong event
    for (int32_t i = 0; i < 50; ++i) r.voice.tick();
    EXPECT_TRUE(r.voice.waitForNoteOff);
    EXPECT_EQ(r.voice.currentSound, kAh);
    EXPECT_EQ(r.voice.targetWeight, 0.0f);  // fully ah
    r.voice.noteOff();
    r.voice.tick();
    EXPECT_EQ(r.voice.currentSound, 54);
    EXPECT_EQ(r.voice.previousSound, kAh);
}

TEST(SpeechVoiceTest, NullTextSelectedPlaysPausesForEver) {
    Reader r("ah_");
    r.texts[10] = nullptr;
    r.voice.setTexts(r.texts);
    for (int32_t i = 0; i < 5; ++i) r.voice.tick();  // in the middle of ah
    r.voice.setController(kSelectText, 10);
    EXPECT_EQ(r.voice.currentSound, kPause);
    for (int32_t i = 0; i < 1000; ++i) {
        r.voice.tick();
        ASSERT_FALSE(r.voice.waitForNoteOn || r.voice.waitForNoteOff);
        ASSERT_EQ(r.voice.currentSound, kPause) << i;
        ASSERT_EQ(r.voice.previousSound, kPause) << i;
        ASSERT_EQ(*r.voice.textPosition, '\0');
    }
}

TEST(SpeechVoiceTest, NullFirstTextKeepsTheVoiceStillUntilATextIsSelected) {
    Reader r(nullptr);
    r.texts[2] = "ah_";
    r.voice.setTexts(r.texts);
    EXPECT_EQ(r.voice.textPosition, nullptr);
    for (int32_t i = 0; i < 100; ++i) r.voice.tick();
    EXPECT_EQ(r.voice.stepCountdown, 0);
    EXPECT_EQ(r.voice.currentSound, kPause);
    r.voice.setController(kSelectText, 2);
    EXPECT_EQ(runs(r.soundsUntilWait()), (Runs{{kAh, 18}}));
}

TEST(SpeechVoiceTest, GlideRunsFromTheEarlierSoundToTheCurrentOne) {
    // ah to ih (both rank 2): the weight falls linearly from 17/18 to 0.
    Reader r("ahih_");
    for (int32_t i = 0; i < 18; ++i) r.voice.tick();
    std::vector<float> weights;
    for (int32_t i = 0; i < 15; ++i) {
        r.voice.tick();
        weights.push_back(r.voice.targetWeight);
        EXPECT_EQ(r.voice.targetEarlierSound, kAh);
    }
    EXPECT_FLOAT_EQ(weights.front(), 14.0f / 15.0f);
    EXPECT_EQ(weights.back(), 0.0f);
    // Pause (rank 31) to ah (rank 2): too far apart, no glide.
    Reader jump(" ah_");
    for (int32_t i = 0; i < 16; ++i) jump.voice.tick();
    EXPECT_EQ(jump.voice.currentSound, kAh);
    EXPECT_EQ(jump.voice.targetEarlierSound, kAh);
}

// ---------------------------------------------------------------- in the engine

// A saw on program 0, the instrument for channel 15.
TestPatch sawPatch() {
    TestPatch p;
    p.panning = 0;
    p.oscillators[0] = {.mode = 1, .shape = 0, .gain = 127};
    p.maxPolyphony = 1;
    return p;
}

TEST(SpeechVoiceTest, ChannelFifteenEventsReachTheSpeechVoice) {
    EngineHarness h({sawPatch()});
    const char* texts[kSpeechTextCount] = {"!ah_ah_ah_"};
    h.engine->setSpeechTexts(texts);
    const SpeechVoice& speech = h.engine->inspect().speech;
    h.render(kFrame);
    ASSERT_TRUE(speech.waitForNoteOn);
    h.send({noteOn(14), 60, 100});  // another channel
    EXPECT_TRUE(speech.waitForNoteOn);
    h.send({noteOn(kSpeechChannel), 60, 100});
    EXPECT_FALSE(speech.waitForNoteOn);
    h.render(20 * kFrame);
    ASSERT_TRUE(speech.waitForNoteOff);
    h.send({noteOff(kSpeechChannel), 1, 0});  // a key that is not held still counts
    EXPECT_FALSE(speech.waitForNoteOff);
    EXPECT_EQ(h.voice(h.engine->inspect().channelLastVoice[kSpeechChannel]).gate, 1);
    h.render(20 * kFrame);
    ASSERT_TRUE(speech.waitForNoteOff);
    h.send({controller(kSpeechChannel), 123, 0});  // all notes off
    EXPECT_FALSE(speech.waitForNoteOff);
    h.render(20 * kFrame);
    ASSERT_TRUE(speech.waitForNoteOff);
    h.send({noteOn(kSpeechChannel), 60, 0});  // velocity 0 is a note-off
    EXPECT_FALSE(speech.waitForNoteOff);
}

TEST(SpeechVoiceTest, ControllersOfChannelFifteenSelectTextAndSpeed) {
    EngineHarness h({sawPatch()});
    const char* texts[kSpeechTextCount] = {"ah", "s"};
    h.engine->setSpeechTexts(texts);
    h.send({controller(14), kSelectText, 1});
    EXPECT_EQ(h.engine->inspect().speech.textStart, texts[0]);
    h.send({controller(kSpeechChannel), kSelectText, 1});
    EXPECT_EQ(h.engine->inspect().speech.textStart, texts[1]);
    h.send({controller(kSpeechChannel), kSelectText, 70});
    EXPECT_EQ(h.engine->inspect().speech.speed, 7);
    h.send({controller(kSpeechChannel), 5, 0});
    EXPECT_FLOAT_EQ(h.engine->inspect().speech.formantScale, 1.0f / std::sqrt(2.0f));
}

TEST(SpeechVoiceTest, NoVoiceOnChannelFifteenLeavesTheMixUntouchedWhileTheTextAdvances) {
    const char* texts[kSpeechTextCount] = {"sh ah s ah"};
    auto play = [&texts](bool withText) {
        EngineHarness h({organPatch()});
        if (withText) h.engine->setSpeechTexts(texts);
        h.send({noteOn(0), 48, 100, noteOn(14), 55, 100});
        const std::vector<float> out = h.render(60 * kFrame);
        if (withText) {
            EXPECT_GT(h.engine->inspect().speech.textPosition - texts[0], 3);
        }
        return out;
    };
    const std::vector<float> withText = play(true);
    ASSERT_GT(peak(withText), 0.01f);
    EXPECT_EQ(withText, play(false));
}

TEST(SpeechVoiceTest, SpeechReplacesTheChannelSignal) {
    EngineHarness h({sawPatch()});
    const char* texts[kSpeechTextCount] = {"9ah", " "};
    h.engine->setSpeechTexts(texts);
    h.send({noteOn(kSpeechChannel), 60, 100});
    const std::vector<float> out = h.render(40 * kFrame);
    const float speech = peak(out);
    EXPECT_GT(speech, 0.01f);
    // Both sides carry the speech although the patch is panned fully left.
    for (size_t i = 0; i < out.size(); i += 2) {
        ASSERT_NEAR(out[i], out[i + 1], 0.001f * speech) << i;
    }

    // During a pause the voicing is shut off.
    h.send({controller(kSpeechChannel), kSelectText, 1});
    h.render(20 * kFrame);  // the resonators ring down
    EXPECT_LT(peak(h.render(10 * kFrame)), 0.001f * speech);
}

}  // namespace
}  // namespace synth::test
