// The studio's time control with a fake clock and a fake music: what the
// picture's clock reads and where the music is restarted after each key.

#include <gtest/gtest.h>

#include <vector>

#include "app/studio/SongTempo.h"
#include "app/studio/StudioController.h"
#include "music/EmbeddedSong.h"
#include "music/SongPlayer.h"

namespace studio {
namespace {

constexpr int64_t kSecond = 1'000'000'000;
constexpr int64_t kMillisecond = 1'000'000;
// The fake clock starts far from zero, so show time must be measured from the clock reading passed
// to begin, not from the clock itself.
constexpr int64_t kClockOrigin = 5'000 * kSecond;  // the fake steady clock's reading at begin

// Records what the controller asks of the music.
class FakeMusic final : public StudioMusic {
  public:
    // Every restart point is recorded. Tests read starts.back() for the latest one and compare
    // starts.size() to check that no restart happened.
    void playFrom(int64_t showTime) override {
        playing = true;
        starts.push_back(showTime);
    }
    // Silencing leaves starts alone, so a later resume shows up as a new entry.
    void silence() override { playing = false; }

    bool playing = false;
    std::vector<int64_t> starts;
};

// The show's four scenes: 22, 77, 40 and 40 seconds.
std::vector<SceneSpan> showScenes() {
    // The scenes start at 0, 22, 99 and 139 s, and the last ends at 179 s, the same length given
    // to showTempo.
    return {{"lavaIntro", 0, 22 * kSecond},
            {"mountain", 22 * kSecond, 77 * kSecond},
            {"lavaScene2", 99 * kSecond, 40 * kSecond},
            {"outro", 139 * kSecond, 40 * kSecond}};
}

StudioBeatGrid showTempo() {
    return beatGridFromSong(music::embeddedSong(), 179 * kSecond);
}

struct StudioControllerTest : ::testing::Test {
    FakeMusic music;
    // Members are built in declaration order, so music exists before the controller that is handed
    // it.
    StudioController controller{music, showTempo(), showScenes()};
    int64_t now = kClockOrigin;

    void startAt(int64_t showTime) { controller.begin(showTime, now); }
    void wait(int64_t nanoseconds) { now += nanoseconds; }
    int64_t time() const { return controller.showTime(now); }
    // Each key goes to the controller with the current fake clock reading; wait moves that reading
    // on.
    void press(Action action) { controller.apply(action, now); }
};

TEST_F(StudioControllerTest, PauseHoldsShowTimeAndMusicUntilResumeRestartsThere) {
    startAt(0);
    wait(7 * kSecond);
    // Pausing at 7 s silences the music, and the 30 s that pass while paused leave show time at 7
    // s.
    press(Action::TogglePause);
    EXPECT_TRUE(controller.paused());
    EXPECT_FALSE(music.playing);
    wait(30 * kSecond);
    controller.update(now);
    EXPECT_EQ(time(), 7 * kSecond);

    // Resuming restarts the music at the held 7 s, and show time then runs on from there.
    press(Action::TogglePause);
    EXPECT_TRUE(music.playing);
    EXPECT_EQ(music.starts.back(), 7 * kSecond);
    wait(2 * kSecond);
    EXPECT_EQ(time(), 9 * kSecond);
}

TEST_F(StudioControllerTest, BarForwardFromThirtySecondsLandsOnTheSongsNextBar) {
    // The sequencer's own step table: the first 32nd-note step of a bar after 30 s.
    auto player = std::make_unique<music::SongPlayer>();
    ASSERT_TRUE(player->open(music::embeddedSong(), 44100));
    player->play(0);
    int64_t expectedMs = -1;
    for (const music::StepPosition& step : player->calcPositions()) {
        const uint32_t stepInBar = (step.position >> 8) & 0xFF;
        // The first bar-start step after 30 000 ms is the bar BarForward should reach.
        if (stepInBar == 0 && step.time > 30'000) {
            expectedMs = step.time;
            break;
        }
    }
    ASSERT_GT(expectedMs, 0);

    startAt(30 * kSecond);
    press(Action::BarForward);
    // The tolerance is 1 ms because the step table truncates to whole milliseconds.
    EXPECT_NEAR(static_cast<double>(time()), static_cast<double>(expectedMs * kMillisecond),
                static_cast<double>(kMillisecond));
    EXPECT_EQ(controller.tempo().positionAt(time()).beat, 1);
    EXPECT_EQ(controller.tempo().positionAt(time()).bar,
              controller.tempo().positionAt(30 * kSecond).bar + 1);
    EXPECT_EQ(music.starts.back(), time());
}

TEST_F(StudioControllerTest, BarAndBeatStepsFollowATempoAndSignatureChange) {
    // Bars 1-2 at 120 bpm in 4/4 (2 s each), from bar 3 at 60 bpm in 3/4 (3 s each).
    const StudioBeatGrid tempo(128, 128 * 20, {{0, 500000, 4, 4}, {128 * 8, 1000000, 3, 4}},
                               60 * kSecond);
    StudioController changing(music, tempo, {{"all", 0, 60 * kSecond}});
    struct Case {
        double from;
        Action action;
        double expected;
    };
    // Back steps go to the start of the previous bar or beat, not the current one: from 7.5 s (bar
    // 4) BarBack reaches 4 s, and from 4.2 s BeatBack reaches 3.5 s in the old tempo. At 0.5 s
    // BarBack stops at 0.
    const Case cases[] = {
        {0.5, Action::BarForward, 2.0},  {2.5, Action::BarForward, 4.0},
        {4.5, Action::BarForward, 7.0},  {7.5, Action::BarForward, 10.0},
        {7.5, Action::BarBack, 4.0},     {4.5, Action::BarBack, 2.0},
        {0.5, Action::BarBack, 0.0},     {3.7, Action::BeatForward, 4.0},
        {4.5, Action::BeatForward, 5.0}, {5.5, Action::BeatBack, 4.0},
        {4.2, Action::BeatBack, 3.5},
    };
    for (const Case& c : cases) {
        // Each case calls begin again at its start time with the same clock reading, so no time
        // passes between the key and the check.
        changing.begin(static_cast<int64_t>(c.from * kSecond), now);
        changing.apply(c.action, now);
        EXPECT_EQ(changing.showTime(now), static_cast<int64_t>(c.expected * kSecond))
            << "from " << c.from << " action " << static_cast<int>(c.action);
    }
}

TEST_F(StudioControllerTest, PageDownAndUpLandOnSceneStarts) {
    startAt(0);
    // From 0 s the next scene start is 22 s; from 25 s it is 99 s, scene index 2.
    press(Action::NextScene);
    EXPECT_EQ(time(), 22 * kSecond);
    wait(3 * kSecond);
    press(Action::NextScene);
    EXPECT_EQ(time(), 99 * kSecond);
    EXPECT_EQ(controller.sceneIndexAt(time()), 2);
    EXPECT_EQ(music.starts.back(), 99 * kSecond);

    // Just after a start Page Up goes one scene back, further in to the start.
    wait(kSecond / 2);
    press(Action::PreviousScene);
    EXPECT_EQ(time(), 22 * kSecond);
    wait(10 * kSecond);
    press(Action::PreviousScene);
    EXPECT_EQ(time(), 22 * kSecond);

    // At 150 s the outro is the last scene, so NextScene leaves both the time and the music
    // untouched.
    controller.seek(150 * kSecond, now);
    const size_t startsBefore = music.starts.size();
    press(Action::NextScene);
    EXPECT_EQ(time(), 150 * kSecond);
    EXPECT_EQ(music.starts.size(), startsBefore);

    press(Action::Home);
    EXPECT_EQ(time(), 0);
}

TEST_F(StudioControllerTest, SceneLoopWrapsToTheSceneStartWithTheMusic) {
    startAt(95 * kSecond);
    // With no marked range, the loop is the scene around 95 s: mountain, from 22 s to 99 s.
    press(Action::ToggleLoop);
    ASSERT_TRUE(controller.looping());
    EXPECT_EQ(controller.loopStart(), 22 * kSecond);
    EXPECT_EQ(controller.loopEnd(), 99 * kSecond);

    wait(3 * kSecond);
    controller.update(now);
    EXPECT_EQ(time(), 98 * kSecond);
    // 98 s plus 1.01 s passes 99 s. The update wraps to exactly 22 s, without carrying the 10 ms
    // over, and restarts the music there.
    wait(kSecond + 10 * kMillisecond);
    controller.update(now);
    EXPECT_EQ(time(), 22 * kSecond);
    EXPECT_EQ(music.starts.back(), 22 * kSecond);

    press(Action::ToggleLoop);
    EXPECT_FALSE(controller.looping());
    // With the loop off, 98 s plus 2 s runs on past the scene's end to 100 s.
    controller.seek(98 * kSecond, now);
    wait(2 * kSecond);
    controller.update(now);
    EXPECT_EQ(time(), 100 * kSecond);
}

TEST_F(StudioControllerTest, ALoopOfTheLastSceneWrapsInsteadOfEndingTheShow) {
    startAt(170 * kSecond);
    press(Action::ToggleLoop);
    // 170 s plus 10 s passes the show's 179 s end. The outro loop wraps to its start at 139 s
    // instead of pausing.
    wait(10 * kSecond);
    controller.update(now);
    EXPECT_FALSE(controller.paused());
    EXPECT_EQ(time(), 139 * kSecond);
    EXPECT_TRUE(music.playing);
}

TEST_F(StudioControllerTest, MarkedRangeLoopsInsteadOfTheScene) {
    startAt(30 * kSecond);
    press(Action::MarkLoopStart);
    wait(2 * kSecond);
    press(Action::MarkLoopEnd);
    wait(5 * kSecond);
    // By the time the loop is toggled the show is at 37 s, past the marked end of 32 s.
    press(Action::ToggleLoop);  // outside the range: starts it at once
    EXPECT_EQ(controller.loopStart(), 30 * kSecond);
    EXPECT_EQ(controller.loopEnd(), 32 * kSecond);
    EXPECT_EQ(time(), 30 * kSecond);
    // 30 s plus 2.001 s passes the marked end, so the update wraps back to the mark at 30 s.
    wait(2 * kSecond + kMillisecond);
    controller.update(now);
    EXPECT_EQ(time(), 30 * kSecond);
}

TEST_F(StudioControllerTest, SeekWhilePausedMovesTheClockAndStartsMusicOnlyOnResume) {
    startAt(10 * kSecond);
    press(Action::TogglePause);
    const size_t startsBefore = music.starts.size();
    // While paused, the seeks move the clock but add no start to the music, so starts.size() is
    // checked after all three keys.
    press(Action::BarForward);
    const int64_t bar = time();
    EXPECT_GT(bar, 10 * kSecond);
    press(Action::NextScene);
    EXPECT_EQ(time(), 22 * kSecond);
    press(Action::BeatBack);
    const int64_t beat = time();
    EXPECT_LT(beat, 22 * kSecond);
    wait(5 * kSecond);
    EXPECT_EQ(time(), beat);
    EXPECT_EQ(music.starts.size(), startsBefore);
    EXPECT_FALSE(music.playing);

    // Resume starts the music at the last paused seek, the beat just before 22 s.
    press(Action::TogglePause);
    EXPECT_EQ(music.starts.back(), beat);
    EXPECT_TRUE(music.playing);
}

TEST_F(StudioControllerTest, TheEndOfTheShowPausesOnItsLastFrame) {
    // 178 s plus 2 s would pass 179 s. The update returns a non-empty result, pauses, and holds a
    // time inside the last scene, index 3.
    startAt(178 * kSecond);
    wait(2 * kSecond);
    EXPECT_FALSE(controller.update(now).empty());
    EXPECT_TRUE(controller.paused());
    EXPECT_FALSE(music.playing);
    EXPECT_LT(time(), 179 * kSecond);
    EXPECT_EQ(controller.sceneIndexAt(time()), 3);
}

TEST_F(StudioControllerTest, QuitAndSeeksOutsideTheShowAreHandled) {
    startAt(0);
    // At 0 s BarBack stays at 0, and a seek to -5 s is clamped to 0.
    press(Action::BarBack);
    EXPECT_EQ(time(), 0);
    controller.seek(-5 * kSecond, now);
    EXPECT_EQ(time(), 0);
    EXPECT_FALSE(controller.quitRequested());
    press(Action::Quit);
    EXPECT_TRUE(controller.quitRequested());
}

TEST_F(StudioControllerTest, ANewSongRestartsTheMusicWhereTheShowIs) {
    startAt(40 * kSecond);
    wait(3 * kSecond);
    // At 43 s the new map has 2-second bars, so 43 s is inside the bar from 42 s to 44 s and
    // BarForward lands on 44 s.
    controller.replaceSong(StudioBeatGrid(), now);
    EXPECT_EQ(music.starts.back(), 43 * kSecond);
    // The new map (120 bpm, 2 s bars) is what bars step by now.
    press(Action::BarForward);
    EXPECT_EQ(time(), 44 * kSecond);
}

}  // namespace
}  // namespace studio
