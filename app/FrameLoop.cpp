#include "app/FrameLoop.h"

#include <algorithm>

#include "platform/Clock.h"

void runFrameLoop(Window& window, DemoState& demo, int width, int height,
                  const std::function<void()>& afterFrame) {
    while (!demo.isFinished()) {
        if (window.pumpMessages()) break;
        std::vector<uint32_t> keys = window.takeKeys();
        if (std::find(keys.begin(), keys.end(), platform::kVirtualKeyEscape) != keys.end()) break;
        demo.setFrameUniforms(width, height);
        demo.render();
        window.endFrame();
        if (afterFrame) afterFrame();
        platform::sleepMilliseconds(kFrameSleepMilliseconds);
    }
}
