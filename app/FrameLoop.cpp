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
        // Other released keys mean nothing to the show and are dropped.
        if (escapeReleased(window.takeKeys())) return LoopEnd::EscapeReleased;
        steps.draw(steps.showTime());
        window.endFrame();
        steps.sync();
        steps.sleep(kFrameSleepMilliseconds);
    }
}
