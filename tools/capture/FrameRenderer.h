#pragma once
// Draws the show's picture off-screen at any show time, with the same scenes,
// uniforms and frame code as the live show; only the clock is set by hand.

#include <cstdint>
#include <string>
#include <vector>

#include "app/DemoState.h"
#include "app/Window.h"

namespace capture {

class FrameRenderer {
  public:
    FrameRenderer(int width, int height);
    ~FrameRenderer();

    // Opens the headless context and builds the scenes; "" or the error.
    std::string open();

    // The picture at show time seconds, RGB, top row first.
    std::vector<uint8_t> renderAt(double seconds);

    double showSeconds() const;
    int width() const { return width_; }
    int height() const { return height_; }

  private:
    int width_;
    int height_;
    Window window_;
    DemoState demo_;
    bool open_ = false;
};

}  // namespace capture
