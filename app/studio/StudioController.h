#pragma once
// The studio's time control: a show clock that can pause, jump by bar, beat
// or scene, and loop a scene or a marked range, with the music following every
// move. Knows nothing of GL or sound: the clock reading comes in as `now`, the
// music goes out through StudioMusic, so tests drive it with a fake clock.

#include <cstdint>
#include <string>
#include <vector>

#include "app/studio/StudioBeatGrid.h"

namespace studio {

// What the studio asks of the music.
class StudioMusic {
  public:
    virtual ~StudioMusic() = default;
    // Plays the song from showTime nanoseconds on (show time 0 is music time 0).
    virtual void playFrom(int64_t showTime) = 0;
    // Stops the sound until the next playFrom.
    virtual void silence() = 0;
};

// One scene of the timeline.
struct SceneSpan {
    std::string name;
    int64_t start = 0;
    int64_t duration = 0;
};

enum class Action {
    None,
    TogglePause,
    BarBack,
    BarForward,
    BeatBack,
    BeatForward,
    PreviousScene,
    NextScene,
    Home,
    ToggleLoop,
    MarkLoopStart,
    MarkLoopEnd,
    Quit,
};

class StudioController {
  public:
    StudioController(StudioMusic& music, StudioBeatGrid tempo, std::vector<SceneSpan> scenes);

    // Starts the clock and the music at showTime.
    void begin(int64_t showTime, int64_t now);

    int64_t showTime(int64_t now) const;
    bool paused() const { return paused_; }
    bool looping() const { return looping_; }
    int64_t loopStart() const { return loopStart_; }
    int64_t loopEnd() const { return loopEnd_; }
    bool quitRequested() const { return quit_; }
    int64_t totalDuration() const;
    const StudioBeatGrid& tempo() const { return tempo_; }

    // The scene that holds time (the last one at or past the end).
    int sceneIndexAt(int64_t time) const;
    const std::vector<SceneSpan>& scenes() const { return scenes_; }

    // Once per frame: wraps an active loop, holds the picture at the end.
    // Returns what happened ("" when nothing did).
    std::string update(int64_t now);

    // Carries out a key's action; returns its effect in one line.
    std::string apply(Action action, int64_t now);

    // Moves the clock to target (clamped to the show); music follows unless paused.
    void seek(int64_t target, int64_t now);

    // A new song: its tempo map, and the music restarted where the show is.
    void replaceSong(StudioBeatGrid tempo, int64_t now);

  private:
    int64_t clampToShow(int64_t time) const;
    int64_t lastFrameTime() const;
    std::string describePosition(int64_t time) const;
    std::string toggleLoop(int64_t now);

    StudioMusic& music_;
    StudioBeatGrid tempo_;
    std::vector<SceneSpan> scenes_;

    // Show time = anchorShow_ + (now - anchorNow_) while running, anchorShow_ while paused.
    int64_t anchorShow_ = 0;
    int64_t anchorNow_ = 0;
    bool paused_ = false;
    int64_t lastUpdateTime_ = 0;  // show time at the last update, to see a loop's end passed

    bool looping_ = false;
    int64_t loopStart_ = 0;
    int64_t loopEnd_ = 0;
    bool hasMarkA_ = false;
    bool hasMarkB_ = false;
    int64_t markA_ = 0;
    int64_t markB_ = 0;
    bool quit_ = false;
};

}  // namespace studio
