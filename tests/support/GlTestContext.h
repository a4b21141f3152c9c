#pragma once
// A headless GL context for tests: an off-screen surface on Mesa's EGL with
// the show's entry points loaded and the full-screen quad bound. Shared by
// every test of one executable.

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>

#include "gl/GLFunctions.h"
#include "render/Quad.h"
#include "render/ShaderSources.h"
#include "show/Window.h"

constexpr int kTestSurfaceSize = 64;

// The unit-square vertex stage every test pass uses.
inline const char* kTestVertexKey = "test/unit.vs";
inline const char* kTestVertexShader = R"(
#version 430
layout (location = 0) in vec3 position;
out vec2 fragCoord;
void main() {
    fragCoord = (position.xy + 1.0) / 2.0;
    gl_Position = vec4(position, 1.0);
}
)";

class GlTestContext {
  public:
    static GlTestContext& get() {
        static GlTestContext context;
        return context;
    }

    bool ok() const { return ok_; }

    // Registers a fragment stage under key (the unit vertex stage is always there).
    static void addShader(const std::string& key, const std::string& text) {
        qmgl::ShaderSources::global().set(key, text);
    }

    // The RGBA bytes at (x, y) of the bound read framebuffer.
    static std::array<unsigned char, 4> pixel(int x, int y) {
        std::array<unsigned char, 4> rgba{};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        return rgba;
    }

    GLuint quadVertexArray() const { return quad_.vertexArray.id(); }
    platform::GlWindow& surface() { return window_->surface(); }

  private:
    GlTestContext() {
        platform::WindowResult opened =
            platform::openHeadlessWindow(kTestSurfaceSize, kTestSurfaceSize);
        if (!opened.window) return;
        window_ = std::make_unique<Window>(std::move(opened.window));
        loadGLFunctions(window_->surface());
        ok_ = glVersionIsEnough(glVersionText().c_str()) && missingGLFunctions().empty();
        addShader(kTestVertexKey, kTestVertexShader);
        quad_ = qmgl::createQuad();
    }

    // Process-wide and never destroyed before exit; the quad is declared after
    // the window so it would go first.
    std::unique_ptr<Window> window_;
    qmgl::Quad quad_;
    bool ok_ = false;
};

// Base for tests that draw: fails clearly when no headless context exists.
class GlTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(GlTestContext::get().ok())
            << "no headless OpenGL 4.3 context (Mesa EGL surfaceless with llvmpipe)";
    }
};
