#pragma once
// The show's frame loop: pump, keys, uniforms and draw, sync, sleep — until the
// last scene is over, Escape is released or the user asks to quit.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "show/Window.h"

constexpr int kFrameSleepMilliseconds = 16;

// Why the loop stopped.
enum class LoopEnd { ShowOver, EscapeReleased, QuitRequested };

// The loop's part of the show besides the window. The live show fills it with
// the steady show clock, the picture and the soundtrack. The clock is read
// once at the top of each frame, and every step of that frame gets that
// reading, so the frame's end check, keys, update and picture agree on the time.
struct FrameSteps {
    std::function<int64_t()> clock;            // the steady clock, nanoseconds
    std::function<int64_t(int64_t)> showTime;  // the show time at a clock reading
    std::function<bool(int64_t)> isOver;       // no scene left at that show time
    std::function<void(int64_t)> draw;         // the frame's uniforms and picture at that time
    std::function<void()> sync;                // the soundtrack's per-frame update, after the draw
    std::function<void(int)> sleep;            // between frames, milliseconds

    // Optional, the studio's: once a frame before the draw, the released keys
    // other than Escape (often none) at the frame's clock reading; the show drops them.
    std::function<void(const std::vector<platform::KeyRelease>&, int64_t)> handleKeys;
    // Optional: the frame's own work after the keys and before the draw, at
    // the frame's clock reading (the studio wraps loops and polls reloads).
    std::function<void(int64_t)> update;
    // Optional: false skips this frame's draw and its end (a paused studio
    // draws only when something changed). Unset, every frame draws.
    std::function<bool(int64_t)> wantsDraw;
};

// One pass of the loop without its sleep: the loop's end when this frame
// ends it. A page runs it from the browser's per-frame callback.
std::optional<LoopEnd> runFrame(Window& window, const FrameSteps& steps);

LoopEnd runFrameLoop(Window& window, const FrameSteps& steps);
