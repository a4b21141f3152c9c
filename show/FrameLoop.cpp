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

LoopEnd runFrameLoop(Window& window, const FrameSteps& steps) {
    while (true) {
        if (steps.isOver(steps.showTime())) return LoopEnd::ShowOver;
        if (window.pumpMessages()) return LoopEnd::QuitRequested;
        const std::vector<platform::KeyRelease> keys = window.takeKeys();
        if (escapeReleased(keys)) return LoopEnd::EscapeReleased;
        if (steps.handleKeys) steps.handleKeys(keys);
        if (!steps.wantsDraw || steps.wantsDraw()) {
            steps.draw(steps.showTime());
            window.endFrame();
        }
        steps.sync();
        steps.sleep(kFrameSleepMilliseconds);
    }
}
