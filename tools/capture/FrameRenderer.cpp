/*
 * Opens a headless window on the chosen device, gives its surface to the show's picture code and
 * builds the scenes at the capture size. After that, each renderAt call draws one show time and
 * reads the frame back.
 */
#include "tools/capture/FrameRenderer.h"

#include <cmath>

#include "gl/GLFunctions.h"

namespace capture {

namespace {
constexpr double kNanosecondsPerSecond = 1e9;
}  // namespace

std::string FrameRenderer::open() {
    platform::WindowResult opened = platform::openHeadlessWindow(width_, height_, device_);
    // Too-old GL and a missing device keep their own text. Any other failure without a window gets
    // the off-screen prefix.
    if (opened.error == platform::WindowError::OldGl ||
        opened.error == platform::WindowError::NoDevice) {
        return windowErrorText(opened);
    }
    if (!opened.window) return "no off-screen OpenGL context: " + windowErrorText(opened);
    window_ = std::make_unique<Window>(std::move(opened.window));
    if (std::string error = picture_.open(window_->surface()); !error.empty()) return error;
    renderer_ = glRendererText();
    picture_.buildScenes(width_, height_);
    return "";
}

double FrameRenderer::showSeconds() const {
    return static_cast<double>(picture_.totalDuration()) / kNanosecondsPerSecond;
}

std::vector<uint8_t> FrameRenderer::renderAt(double seconds) {
    // Rounded to the nearest nanosecond, so 1.5 s draws at 1500000000.
    picture_.draw(std::llround(seconds * kNanosecondsPerSecond));
    return picture_.readFrame();
}

}  // namespace capture
