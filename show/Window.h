#pragma once
// The window the show draws into, with its GL context and the key releases
// the frame loop polls. It takes whatever platform window it is given: the
// desktop one, the headless one, or a test's stand-in.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/GlWindow.h"

class Window {
  public:
    explicit Window(std::unique_ptr<platform::GlWindow> surface) : surface_(std::move(surface)) {}

    void show() { surface_->showWindow(); }

    // Handles pending messages; true when the user asked to quit.
    bool pumpMessages() { return surface_->pumpMessages(keys); }

    // The key releases since the last call, in arrival order.
    std::vector<platform::KeyRelease> takeKeys();

    void endFrame() { surface_->endFrame(); }
    platform::GlWindow& surface() { return *surface_; }

    std::vector<platform::KeyRelease> keys;

  private:
    std::unique_ptr<platform::GlWindow> surface_;
};

// What the user reads when a platform window could not be opened.
std::string windowErrorText(const platform::WindowResult& result);

// What the user reads when the driver's OpenGL is older than the show needs;
// offered is its GL_VERSION text.
std::string glTooOldText(const std::string& offered);
