/*
 * Implements ShowPicture on top of a DemoState. open fills the shader store and checks GL before
 * it creates the quad. buildScenes fills the timeline, and draw forwards to drawFrame with the
 * stored size. replaceShader and usesShader walk every pass through passUses. readFrame reads the
 * window back and flips its rows.
 */
#include "show/ShowPicture.h"

#include <algorithm>

#include "content/SceneTable.h"
#include "gl/GLFunctions.h"
#include "render/ShaderSources.h"
#include "show/Window.h"

namespace {

constexpr size_t kRgbBytes = 3;

// A stage's own key, or a piece one of its stages includes.
bool passUses(const qmgl::Buffer& pass, const std::string& key) {
    // A pass matches when either stage key equals key, or when the shared store reports that
    // either stage includes key.
    const qmgl::ShaderSources& sources = qmgl::ShaderSources::global();
    return pass.vertexShaderKey == key || pass.fragmentShaderKey == key ||
           sources.includes(pass.vertexShaderKey, key) ||
           sources.includes(pass.fragmentShaderKey, key);
}

}  // namespace

std::string ShowPicture::open(platform::GlWindow& surface) {
    // The texts go into the global store before any check that could fail.
    content::addShaderSources(qmgl::ShaderSources::global());
    loadGLFunctions(surface);
    const std::string version = glVersionText();
    // A surface that guarantees the needed GL skips the version check; the missing-function check
    // below runs either way.
    if (!surface.guaranteesShowGl() && !glVersionIsEnough(version.c_str())) {
        return glTooOldText(version);
    }
    std::vector<std::string> missing = missingGLFunctions();
    if (!missing.empty()) {
        // Each missing name is appended after a blank, in the order missingGLFunctions returns
        // them.
        std::string text = "the OpenGL driver lacks what the show needs:";
        for (const auto& name : missing) text += " " + name;
        return text;
    }
    // The quad is created only after every check passed; the empty string means ready.
    demo_.quad = qmgl::createQuad();
    return "";
}

void ShowPicture::buildScenes(int width, int height) {
    // The size is kept so that draw and readFrame use the size the passes were built for.
    width_ = width;
    height_ = height;
    demo_.scenes = content::buildScenes(width, height);
}

void ShowPicture::draw(int64_t showTime) {
    demo_.drawFrame(showTime, width_, height_);
}

bool ShowPicture::replaceShader(const std::string& key, const std::string& text,
                                qmgl::Buffer::BuildError* error) {
    // The store is updated first, so each rebuild below compiles the new text.
    qmgl::ShaderSources::global().set(key, text);
    bool ok = true;
    for (const Scene& scene : demo_.scenes) {
        for (const auto& pass : scene.passes()) {
            // Passes that don't use key are skipped, and so are passes whose rebuild succeeds.
            // Every failing pass is still tried, but only the first failure is copied to error.
            if (!passUses(*pass, key) || pass->rebuild()) continue;
            if (ok && error) *error = pass->lastError;
            ok = false;
        }
    }
    return ok;
}

bool ShowPicture::usesShader(const std::string& key) const {
    for (const Scene& scene : demo_.scenes) {
        for (const auto& pass : scene.passes()) {
            if (passUses(*pass, key)) return true;
        }
    }
    return false;
}

std::vector<uint8_t> ShowPicture::readFrame() const {
    // For example, a width of 1366 gives a 4098-byte stride. Pack alignment 1 keeps rows that long
    // instead of padding them to 4100.
    const size_t stride = static_cast<size_t>(width_) * kRgbBytes;
    std::vector<uint8_t> bottomUp(stride * static_cast<size_t>(height_));
    // Binding framebuffer 0 reads the window, whatever render target was bound last.
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    // GL rows run bottom-up; pictures are stored top row first.
    std::vector<uint8_t> rgb(bottomUp.size());
    for (int y = 0; y < height_; ++y) {
        // Output row y comes from GL row height-1-y; with a height of 1080, row 0 comes from GL
        // row 1079.
        std::copy_n(bottomUp.data() + stride * static_cast<size_t>(height_ - 1 - y), stride,
                    rgb.data() + stride * static_cast<size_t>(y));
    }
    return rgb;
}
