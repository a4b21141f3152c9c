/*
 * Drives studio playback on one show clock: while playing, show time is anchorShow_ plus the time
 * passed since anchorNow_; while paused, it is anchorShow_ alone. Every seek sets both anchors
 * and, while playing, restarts the music at the new time, keeping sound and picture together.
 * update runs each frame to wrap loops and to pause at the end. apply turns key actions into
 * seeks, pauses and loop changes and returns a status line.
 */
#include "app/studio/StudioController.h"

#include <algorithm>
#include <utility>

#include "app/studio/StudioText.h"

namespace studio {

namespace {

// Page Up this far into a scene goes back to its start, earlier to the one before.
constexpr int64_t kSceneRestartGrace = 1'000'000'000;
// The end of the show holds the picture this long before it, on the last scene.
constexpr int64_t kEndHold = 1'000'000;

}  // namespace

StudioController::StudioController(StudioMusic& music, StudioBeatGrid tempo,
                                   std::vector<SceneSpan> scenes)
    : music_(music), tempo_(std::move(tempo)), scenes_(std::move(scenes)) {}

void StudioController::begin(int64_t showTime, int64_t now) {
    paused_ = false;
    seek(showTime, now);
}

int64_t StudioController::showTime(int64_t now) const {
    // For example, anchors of 10 s at now 100 s give 13 s at now 103 s.
    return paused_ ? anchorShow_ : anchorShow_ + (now - anchorNow_);
}

int64_t StudioController::totalDuration() const {
    int64_t total = 0;
    for (const SceneSpan& scene : scenes_) total += scene.duration;
    return total;
}

int64_t StudioController::lastFrameTime() const {
    // With a total of 179 s, the last frame is 1 ms before 179 s; with no scenes it is 0.
    return std::max<int64_t>(totalDuration() - kEndHold, 0);
}

int64_t StudioController::clampToShow(int64_t time) const {
    return std::clamp<int64_t>(time, 0, lastFrameTime());
}

int StudioController::sceneIndexAt(int64_t time) const {
    for (size_t i = 0; i < scenes_.size(); ++i) {
        // Each scene's own start and duration decide the lookup. A time past every scene gives the
        // last scene, and no scenes give -1.
        if (time < scenes_[i].start + scenes_[i].duration) return static_cast<int>(i);
    }
    return static_cast<int>(scenes_.size()) - 1;
}

void StudioController::seek(int64_t target, int64_t now) {
    anchorShow_ = clampToShow(target);
    anchorNow_ = now;
    // Resetting the last update time stops the seek itself from counting as running into the loop
    // end.
    lastUpdateTime_ = anchorShow_;
    // A paused seek only moves the anchor; TogglePause starts the music again.
    if (!paused_) music_.playFrom(anchorShow_);
}

void StudioController::replaceSong(StudioBeatGrid tempo, int64_t now) {
    tempo_ = std::move(tempo);
    // While paused the held time is left alone; only the positions shown change with the new grid.
    if (!paused_) seek(showTime(now), now);
}

std::string StudioController::update(int64_t now) {
    if (paused_) return "";
    const int64_t time = showTime(now);
    const int64_t before = lastUpdateTime_;
    lastUpdateTime_ = time;
    // Only a loop end that playing runs into wraps; a jump past it does not.
    // A loop of the last scene wraps before the end of the show would pause.
    const int64_t loopEnd = std::min(loopEnd_, lastFrameTime());
    // For a loop from 10 s to 20 s, an update going from 19.99 s to 20.01 s wraps to 10 s. A seek
    // to 25 s sets before to 25 s, so no wrap happens.
    if (looping_ && before < loopEnd && time >= loopEnd) {
        seek(loopStart_, now);
        return "loop: back to " + describePosition(loopStart_);
    }
    if (time >= lastFrameTime()) {
        // Holding the anchor at the last frame keeps showTime there while paused.
        anchorShow_ = lastFrameTime();
        paused_ = true;
        music_.silence();
        return "end of the show: paused (Space plays from here, Home from the start)";
    }
    return "";
}

std::string StudioController::describePosition(int64_t time) const {
    const int scene = sceneIndexAt(time);
    std::string text = formatClock(time) + " bar " + formatBarBeat(tempo_.positionAt(time));
    // The index is negative only when there are no scenes.
    if (scene >= 0) {
        text +=
            " scene " + std::to_string(scene + 1) + " " + scenes_[static_cast<size_t>(scene)].name;
    }
    return text;
}

std::string StudioController::toggleLoop(int64_t now) {
    if (looping_) {
        looping_ = false;
        return "loop off";
    }
    const int64_t time = showTime(now);
    // A-B is used only with both marks set and A before B; otherwise the loop is the scene holding
    // the current time.
    if (hasMarkA_ && hasMarkB_ && markA_ < markB_) {
        loopStart_ = markA_;
        loopEnd_ = markB_;
    } else {
        const int scene = sceneIndexAt(time);
        if (scene < 0) return "no scene to loop";
        const SceneSpan& span = scenes_[static_cast<size_t>(scene)];
        loopStart_ = span.start;
        loopEnd_ = span.start + span.duration;
    }
    looping_ = true;
    // The current time becomes the baseline, so turning the loop on does not count as a crossing
    // of its end.
    lastUpdateTime_ = time;
    std::string text = "loop " + formatClock(loopStart_) + " - " + formatClock(loopEnd_);
    // Outside the range, start it now rather than wait for a wrap that never comes.
    if (time < loopStart_ || time >= loopEnd_) {
        seek(loopStart_, now);
        text += ", from its start";
    }
    return text;
}

std::string StudioController::apply(Action action, int64_t now) {
    const int64_t time = showTime(now);
    // The text describes anchorShow_, which is the clamped target and not the requested one.
    auto jump = [&](int64_t target, const char* what) {
        seek(target, now);
        return std::string(what) + ": " + describePosition(anchorShow_);
    };
    switch (action) {
        case Action::None:
            return "";
        case Action::TogglePause:
            if (paused_) {
                paused_ = false;
                // Seeking to the held time sets anchorNow_ to now, so the paused span is not
                // counted, and it restarts the music.
                seek(anchorShow_, now);
                return "play from " + describePosition(anchorShow_);
            }
            // The current time is frozen before pausing, so showTime returns it from now on.
            anchorShow_ = time;
            paused_ = true;
            music_.silence();
            return "paused at " + describePosition(anchorShow_);
        case Action::BarBack:
            return jump(tempo_.stepBars(time, -1), "bar back");
        case Action::BarForward:
            return jump(tempo_.stepBars(time, 1), "bar forward");
        case Action::BeatBack:
            return jump(tempo_.stepBeats(time, -1), "beat back");
        case Action::BeatForward:
            return jump(tempo_.stepBeats(time, 1), "beat forward");
        case Action::PreviousScene: {
            if (scenes_.empty()) return "no scenes";
            const int scene = sceneIndexAt(time);
            // scenes_ is not empty here, so the index is at least 0.
            const int64_t start = scenes_[static_cast<size_t>(scene)].start;
            // For example, 1.5 s into the third scene jumps to that scene's start, while 0.5 s in
            // jumps to the second scene's start. The first scene always goes back to its own
            // start.
            if (time - start > kSceneRestartGrace || scene == 0) {
                return jump(start, "scene start");
            }
            return jump(scenes_[static_cast<size_t>(scene - 1)].start, "previous scene");
        }
        case Action::NextScene: {
            const int scene = sceneIndexAt(time);
            // With no scenes the index is -1, so this also reports being in the last scene.
            if (scene + 1 >= static_cast<int>(scenes_.size())) return "already in the last scene";
            return jump(scenes_[static_cast<size_t>(scene + 1)].start, "next scene");
        }
        case Action::Home:
            return jump(0, "start");
        case Action::ToggleLoop:
            return toggleLoop(now);
        case Action::MarkLoopStart:
            hasMarkA_ = true;
            markA_ = time;
            // A new mark changes a running loop only if A stays before B; otherwise the loop keeps
            // its range.
            if (looping_ && hasMarkB_ && markA_ < markB_) loopStart_ = markA_;
            return "loop start marked at " + formatClock(markA_) + " (L loops A-B)";
        case Action::MarkLoopEnd:
            hasMarkB_ = true;
            markB_ = time;
            if (looping_ && hasMarkA_ && markA_ < markB_) loopEnd_ = markB_;
            return "loop end marked at " + formatClock(markB_) + " (L loops A-B)";
        case Action::Quit:
            // The controller only records the request here.
            quit_ = true;
            return "quit";
    }
    return "";
}

}  // namespace studio
