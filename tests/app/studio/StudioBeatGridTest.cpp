// Bars and beats of the song on the clock, against the sequencer's own step table.

#include <gtest/gtest.h>

#include "app/studio/SongTempo.h"
#include "app/studio/StudioBeatGrid.h"
#include "music/EmbeddedSong.h"
#include "music/SongPlayer.h"

namespace studio {
namespace {

// Times here are int64 nanoseconds, so one second is 1e9.
constexpr int64_t kSecond = 1'000'000'000;
constexpr int64_t kMillisecond = 1'000'000;
// The sequencer's step table counts 32nd-note steps, so a quarter-note beat is 8 of them.
constexpr uint32_t kStepsPerBeat = 8;

TEST(StudioBeatGridTest, EveryBarStartOfTheShowsSongMatchesTheSequencersStepTable) {
    auto player = std::make_unique<music::SongPlayer>();
    ASSERT_TRUE(player->open(music::embeddedSong(), 44100));
    player->play(0);
    const StudioBeatGrid tempo = beatGridFromSong(music::embeddedSong(), 179 * kSecond);
    int bars = 0;
    for (const music::StepPosition& step : player->calcPositions()) {
        // The test reads the packed position as bar in the bits from 16 up and step within the bar
        // in bits 8 to 15. For example, 0x00030800 is table bar 3, step 8, which is bar 4, beat 2
        // counted from one.
        const auto bar = static_cast<int>(step.position >> 16);
        const uint32_t stepInBar = (step.position >> 8) & 0xFF;
        // Only steps that fall on a beat are checked; steps between beats are passed over.
        if (stepInBar % kStepsPerBeat != 0) continue;
        // Table bars count from 0 and the grid's from 1, hence the +1.
        const int64_t time = tempo.barStart(bar + 1);
        if (stepInBar == 0) {
            // The table truncates to whole milliseconds.
            EXPECT_GE(time, int64_t{step.time} * kMillisecond) << "bar " << bar + 1;
            EXPECT_LT(time, int64_t{step.time + 1} * kMillisecond) << "bar " << bar + 1;
            ++bars;
        }
        // One millisecond past the truncated step time is past the exact beat, so positionAt must
        // already report that beat.
        const BarBeat position = tempo.positionAt(int64_t{step.time + 1} * kMillisecond);
        EXPECT_EQ(position.bar, bar + 1);
        EXPECT_EQ(position.beat, static_cast<int>(stepInBar / kStepsPerBeat) + 1);
    }
    EXPECT_GT(bars, 120);  // 161.5 bpm in 4/4 over the whole song
}

TEST(StudioBeatGridTest, PositionsCountFromOneAndHoldBeforeTheFirstBeat) {
    // At 120 bpm a beat is 0.5 s and a 4/4 bar is 2 s, so barStart(3) is 2 bars × 2 s = 4 s.
    const StudioBeatGrid tempo;  // 120 bpm, 4/4
    EXPECT_EQ(tempo.positionAt(0).bar, 1);
    EXPECT_EQ(tempo.positionAt(0).beat, 1);
    // Times before zero hold at bar 1, beat 1 instead of counting down.
    EXPECT_EQ(tempo.positionAt(-kSecond).bar, 1);
    // One nanosecond before 2 s is still inside beat 4 (1.5 s to 2 s) of bar 1.
    EXPECT_EQ(tempo.positionAt(2 * kSecond - 1).beat, 4);
    EXPECT_EQ(tempo.positionAt(2 * kSecond).bar, 2);
    EXPECT_EQ(tempo.barStart(3), 4 * kSecond);
}

TEST(StudioBeatGridTest, StepsClampAtTheEndsOfTheMap) {
    // Steps that would go before the first beat or past the last stop at the map's ends, and so
    // does a bar number far past the end.
    const StudioBeatGrid tempo(128, 128 * 8, {}, 4 * kSecond);  // 9 beats: 0 .. 4 s
    EXPECT_EQ(tempo.stepBeats(0, -3), 0);
    EXPECT_EQ(tempo.stepBeats(4 * kSecond, 5), 4 * kSecond);
    EXPECT_EQ(tempo.stepBars(4 * kSecond, 1), 4 * kSecond);
    EXPECT_EQ(tempo.barStart(50), 4 * kSecond);
}

TEST(StudioBeatGridTest, ATempoChangeMovesTheBeatsAfterIt) {
    // 120 bpm for 4 beats, then 240 bpm.
    const StudioBeatGrid tempo(128, 128 * 16, {{0, 500000, 4, 4}, {128 * 4, 250000, 4, 4}},
                               6 * kSecond);
    // Beats 0 to 3 at 0.5 s bring bar 2 to 2 s. Bar 2's four beats at 0.25 s take 1 s, so bar 3
    // starts at 3 s and one beat after 2 s is 2.25 s.
    EXPECT_EQ(tempo.barStart(2), 2 * kSecond);
    EXPECT_EQ(tempo.barStart(3), 3 * kSecond);
    EXPECT_EQ(tempo.stepBeats(2 * kSecond, 1), 2 * kSecond + kSecond / 4);
}

}  // namespace
}  // namespace studio
