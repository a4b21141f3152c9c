#pragma once
// The window the show draws into, with its GL context and the key releases
// the frame loop polls. Opens a desktop window (or full-screen surface), or an
// off-screen surface for capture and tests.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/GlWindow.h"

class Window {
  public:
    Window(int width, int height) : width(width), height(height) {}

    // Opens the desktop window with a current GL context. On failure the
    // error has been reported (stderr, and a message box where possible).
    bool open(bool fullScreen);
    // Opens an off-screen surface of the window's size with a current context.
    bool openHeadless();

    void show() { surface_->showWindow(); }

    // Handles pending messages; true when the user asked to quit.
    bool pumpMessages() { return surface_->pumpMessages(keys); }

    // The key releases since the last call, in arrival order.
    std::vector<uint32_t> takeKeys();

    void endFrame() { surface_->endFrame(); }
    platform::GlWindow& surface() { return *surface_; }

    int width;
    int height;
    std::vector<uint32_t> keys;

  private:
    bool adopt(platform::WindowResult result);

    std::unique_ptr<platform::GlWindow> surface_;
};
