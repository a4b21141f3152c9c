/*
 * Runs the show one frame at a time. Each frame reads the clock once, checks for the end, pumps
 * messages and takes key releases. It then runs the optional steps, draws and syncs. runFrameLoop
 * repeats this with a fixed sleep until a frame returns a reason to stop.
 */
#include "show/FrameLoop.h"

#include <algorithm>
#include <vector>

#include "platform/GlWindow.h"

namespace {

// With or without Shift.
bool escapeReleased(const std::vector<platform::KeyRelease>& keys) {
    return std::any_of(keys.begin(), keys.end(), [](const platform::KeyRelease& key) {
        return key.code == platform::kVirtualKeyEscape;
    });
}

}  // namespace

std::optional<LoopEnd> runFrame(Window& window, const FrameSteps& steps) {
    const int64_t now = steps.clock();
    // The end check comes before the message pump, so a finished show stops without handling that
    // frame's input.
    if (steps.isOver(steps.showTime(now))) return LoopEnd::ShowOver;
    if (window.pumpMessages()) return LoopEnd::QuitRequested;
    const std::vector<platform::KeyRelease> keys = window.takeKeys();
    // Escape ends the loop before handleKeys sees the batch, so other keys released in the same
    // frame are not handled.
    if (escapeReleased(keys)) return LoopEnd::EscapeReleased;
    if (steps.handleKeys) steps.handleKeys(keys, now);
    if (steps.update) steps.update(now);
    if (!steps.wantsDraw || steps.wantsDraw(now)) {
        // Keys and the update may have moved the show clock (a seek, a loop).
        steps.draw(steps.showTime(now));
        window.endFrame();
    }
    // Sync runs even when wantsDraw skipped this frame's draw.
    steps.sync();
    return std::nullopt;
}

LoopEnd runFrameLoop(Window& window, const FrameSteps& steps) {
    while (true) {
        if (std::optional<LoopEnd> end = runFrame(window, steps)) return *end;
        steps.sleep(kFrameSleepMilliseconds);
    }
}
