/*
 * Runs the show's frame loop until the show is over, the window asks to quit, or Escape is
 * released, and returns which of these stopped it. Each turn checks the end, pumps messages, takes
 * the key releases, draws when wanted, then syncs and sleeps a fixed interval.
 */
#include "app/FrameLoop.h"

#include <algorithm>
#include <vector>

#include "platform/GlWindow.h"

namespace {

bool escapeReleased(const std::vector<uint32_t>& keys) {
    return std::find(keys.begin(), keys.end(), platform::kVirtualKeyEscape) != keys.end();
}

}  // namespace

LoopEnd runFrameLoop(Window& window, const FrameSteps& steps) {
    while (true) {
        if (steps.isOver(steps.showTime())) return LoopEnd::ShowOver;
        if (window.pumpMessages()) return LoopEnd::QuitRequested;
        const std::vector<uint32_t> keys = window.takeKeys();
        // Escape ends the loop before handleKeys sees that batch of keys.
        if (escapeReleased(keys)) return LoopEnd::EscapeReleased;
        if (steps.handleKeys) steps.handleKeys(keys);
        // When wantsDraw is absent, every turn draws; turns that skip drawing still sync and
        // sleep.
        if (!steps.wantsDraw || steps.wantsDraw()) {
            steps.draw(steps.showTime());
            window.endFrame();
        }
        steps.sync();
        steps.sleep(kFrameSleepMilliseconds);
    }
}
