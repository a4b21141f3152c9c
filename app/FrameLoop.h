#pragma once
// The show's frame loop: pump, keys, uniforms, draw, sync, sleep — until the
// last scene is over, Escape is released or the user asks to quit.

#include <functional>

#include "app/DemoState.h"
#include "app/Window.h"

constexpr int kFrameSleepMilliseconds = 16;

// afterFrame runs once per drawn frame (the soundtrack's sync update).
void runFrameLoop(Window& window, DemoState& demo, int width, int height,
                  const std::function<void()>& afterFrame);
