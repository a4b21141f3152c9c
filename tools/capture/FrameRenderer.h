#pragma once
// Draws the show's picture off-screen at any show time: a headless window and
// the show's own picture code; only the time is chosen instead of read.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "show/ShowPicture.h"
#include "show/Window.h"

namespace capture {

class FrameRenderer {
  public:
    // device: platform::kAutoDevice, or a number from platform::listHeadlessDevices.
    FrameRenderer(int width, int height, int device = platform::kAutoDevice)
        : width_(width), height_(height), device_(device) {}

    // Opens the headless context and builds the scenes; "" or the error. Never
    // shows a dialog: the capture runs unattended.
    std::string open();

    // The picture at show time seconds, RGB, top row first.
    std::vector<uint8_t> renderAt(double seconds);

    double showSeconds() const;
    // Which driver and device draw (GL_RENDERER), once open.
    const std::string& rendererName() const { return renderer_; }
    int width() const { return width_; }
    int height() const { return height_; }

  private:
    int width_;
    int height_;
    int device_;
    std::string renderer_;
    // The picture is declared after the window, so it goes first while the
    // context is still current.
    std::unique_ptr<Window> window_;
    ShowPicture picture_;
};

}  // namespace capture
