#pragma once
// Drawing the show's programs in tests.
//
// One headless context per test process, with the show's own picture (its
// scenes and its frame code) drawn through ShowPicture; a second context
// in the same process would share and tear down the one EGL display. Passes a
// test builds itself live in that same context, inside a PassChain: a one-scene
// timeline whose uniforms the frame code sets from a hand-set clock, with
// every pass drawing into its own target so any size can be read back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gl/GLFunctions.h"
#include "render/Buffer.h"
#include "render/Quad.h"
#include "render/RenderTarget.h"
#include "render/Scene.h"
#include "render/ShaderSources.h"
#include "show/DemoState.h"
#include "show/ShowPicture.h"
#include "show/Window.h"

namespace contenttest {

// Small pictures: llvmpipe is slow and the facts tested do not need detail.
constexpr int kWidth = 160;
constexpr int kHeight = 90;
constexpr double kNanosecondsPerSecond = 1e9;
// Long enough that every hand-set scene time stays inside the test scene.
constexpr int64_t kChainSceneDuration = 1000LL * 1'000'000'000LL;

class ShowContext {
  public:
    static ShowContext& get() {
        static ShowContext context;
        return context;
    }

    // "" when the context and the show's scenes are ready, else why not.
    const std::string& error() const { return error_; }

    // The show's picture at show time seconds, RGB, top row first.
    std::vector<uint8_t> renderAt(double seconds) {
        picture_.draw(std::llround(seconds * kNanosecondsPerSecond));
        return picture_.readFrame();
    }

    ShowPicture& picture() { return picture_; }

  private:
    ShowContext() {
        platform::WindowResult opened = platform::openHeadlessWindow(kWidth, kHeight);
        if (!opened.window) {
            error_ = windowErrorText(opened);
            return;
        }
        window_ = std::make_unique<Window>(std::move(opened.window));
        error_ = picture_.open(window_->surface());
        if (error_.empty()) picture_.buildScenes(kWidth, kHeight);
    }

    // The picture goes before the window, while the context is current.
    std::unique_ptr<Window> window_;
    ShowPicture picture_;
    std::string error_;
};

// Base for tests that draw: fails clearly when no headless context exists.
class ContentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string& error = ShowContext::get().error();
        ASSERT_TRUE(error.empty()) << error << " (needs Mesa EGL surfaceless with llvmpipe)";
    }
};

// RGBA bytes as GL reads them: bottom row first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    const uint8_t* at(int x, int y) const {
        return rgba.data() +
               4 * (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x));
    }
};

// Mean and maximum over the colour channels of interleaved bytes (alpha skipped).
struct ColourStats {
    double mean = 0.0;
    int max = 0;
};

inline ColourStats colourStats(const std::vector<uint8_t>& bytes, size_t channels) {
    ColourStats stats;
    double sum = 0.0;
    size_t count = 0;
    for (size_t i = 0; i < bytes.size(); i += channels) {
        for (size_t c = 0; c < 3; ++c) {
            sum += bytes[i + c];
            stats.max = std::max(stats.max, static_cast<int>(bytes[i + c]));
            ++count;
        }
    }
    stats.mean = count > 0 ? sum / static_cast<double>(count) : 0.0;
    return stats;
}

inline ColourStats colourStats(const Picture& picture) {
    return colourStats(picture.rgba, 4);
}

// A pair of stage keys making one pass.
struct Stage {
    const char* vertexKey;
    const char* fragmentKey;
};

// Passes drawn in order, each sampling the one before as "inTexture0".
class PassChain {
  public:
    PassChain(int width, int height, const std::vector<Stage>& stages)
        : width_(width), height_(height) {
        for (const Stage& stage : stages) {
            if (passes.empty()) {
                passes.push_back(std::make_shared<qmgl::Buffer>(
                    width, height, "test", stage.vertexKey, stage.fragmentKey));
            } else {
                passes.push_back(std::make_shared<qmgl::Buffer>(
                    width, height, "test", stage.vertexKey, stage.fragmentKey, passes.back()));
            }
        }
        demo_.quad = qmgl::createQuad();
        demo_.scenes.emplace_back("test", passes.back(), kChainSceneDuration);
        // The scene gave every pass but the root a target; the root gets one
        // too, so the picture is read from a texture of the chain's own size.
        passes.back()->setTarget(qmgl::createRenderTarget(width, height));
    }

    PassChain(const PassChain&) = delete;
    PassChain& operator=(const PassChain&) = delete;

    // Draws every pass with the uniforms the frame loop would set at this time
    // into the scene ("iTime", "iGlobalTime" = time - 2, "iResolution").
    void drawAt(double sceneSeconds) {
        const int64_t time = std::llround(sceneSeconds * kNanosecondsPerSecond);
        demo_.setFrameUniforms(time, width_, height_);
        demo_.render(time);
    }

    // What pass index drew in the last drawAt.
    Picture read(size_t index) const {
        Picture picture{width_, height_, {}};
        picture.rgba.resize(4 * static_cast<size_t>(width_) * static_cast<size_t>(height_));
        gl.glBindFramebuffer(GL_FRAMEBUFFER, passes.at(index)->framebuffer.id());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, picture.rgba.data());
        gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return picture;
    }

    Picture result() const { return read(passes.size() - 1); }

    std::vector<std::shared_ptr<qmgl::Buffer>> passes;

  private:
    int width_;
    int height_;
    DemoState demo_;
};

// The show's stages, as the scene table pairs them.
inline constexpr Stage kFxaaStage{"shaders/fxaa.vs", "shaders/fxaa.fs"};
inline constexpr Stage kPostStage{"shaders/post.vs", "shaders/post.fs"};
inline constexpr Stage kNoiseStage{"shaders/demo.vs", "done/mountainNoise.fs"};
inline constexpr Stage kMountainStage{"shaders/demo.vs", "done/mountain.fs"};
inline constexpr Stage kMountainPostStage{"shaders/demo.vs", "done/mountainPost.fs"};

// A source stage on the unit-square vertex stage.
inline Stage sourceStage(const char* fragmentKey) {
    return {"shaders/tollan.vs", fragmentKey};
}

// Registers under key a source stage that draws one flat RGBA colour.
inline void addFlatColourStage(const std::string& key, float r, float g, float b, float a) {
    std::string text = "#version 430\nin vec2 fragCoord;\nout vec4 fragColor;\nvoid main() {\n";
    text += "    fragColor = vec4(" + std::to_string(r) + ", " + std::to_string(g) + ", " +
            std::to_string(b) + ", " + std::to_string(a) + ");\n}\n";
    qmgl::ShaderSources::global().set(key, text);
}

}  // namespace contenttest
