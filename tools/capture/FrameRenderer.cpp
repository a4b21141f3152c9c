#include "tools/capture/FrameRenderer.h"

#include <algorithm>
#include <cmath>

#include "app/GLFunctions.h"
#include "content/SceneTable.h"
#include "render/ShaderSources.h"

namespace capture {

namespace {
constexpr double kNanosecondsPerSecond = 1e9;
constexpr int64_t kClockOrigin = 0;
}  // namespace

FrameRenderer::FrameRenderer(int width, int height)
    : width_(width), height_(height), window_(width, height) {}

FrameRenderer::~FrameRenderer() {
    if (!open_) return;
    demo_.deleteQuad();
    demo_.scenes.clear();
}

std::string FrameRenderer::open() {
    content::addShaderSources(qmgl::ShaderSources::global());
    if (!window_.openHeadless()) return "no headless OpenGL context (Mesa EGL) is available";
    loadGLFunctions(window_.surface());
    std::vector<std::string> missing = missingGLFeatures();
    if (!missing.empty()) return "the OpenGL driver lacks " + missing.front();
    demo_.createQuad();
    content::buildScenes(demo_, width_, height_);
    demo_.setManualTime(kClockOrigin);
    demo_.restartClock();
    open_ = true;
    return "";
}

double FrameRenderer::showSeconds() const {
    return static_cast<double>(demo_.totalDuration()) / kNanosecondsPerSecond;
}

std::vector<uint8_t> FrameRenderer::renderAt(double seconds) {
    demo_.setManualTime(kClockOrigin + std::llround(seconds * kNanosecondsPerSecond));
    demo_.setFrameUniforms(width_, height_);
    demo_.render();
    const size_t stride = static_cast<size_t>(width_) * 3;
    std::vector<uint8_t> bottomUp(stride * static_cast<size_t>(height_));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    // GL rows run bottom-up; pictures are stored top row first.
    std::vector<uint8_t> rgb(bottomUp.size());
    for (int y = 0; y < height_; ++y) {
        std::copy_n(bottomUp.data() + stride * static_cast<size_t>(height_ - 1 - y), stride,
                    rgb.data() + stride * static_cast<size_t>(y));
    }
    return rgb;
}

}  // namespace capture
