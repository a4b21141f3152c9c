// Headless backend: an OpenGL 4.3 compatibility context on Mesa's surfaceless
// EGL platform, drawing into a pbuffer of the output size. No display, no GPU
// needed; glReadPixels on framebuffer 0 reads what the root pass drew.

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <string>

#include "platform/GlWindow.h"

namespace platform {
namespace {

class EglHeadlessWindow final : public GlWindow {
  public:
    EglHeadlessWindow(EGLDisplay display, EGLSurface surface, EGLContext context)
        : display_(display), surface_(surface), context_(context) {}

    ~EglHeadlessWindow() override {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
        eglDestroySurface(display_, surface_);
        eglTerminate(display_);
    }

    bool pumpMessages(std::vector<KeyRelease>&) override { return false; }
    void endFrame() override {}
    bool isDoubleBuffered() const override { return false; }
    GlProc getProcAddress(const char* name) override {
        return reinterpret_cast<GlProc>(eglGetProcAddress(name));
    }
    void showWindow() override {}

  private:
    EGLDisplay display_;
    EGLSurface surface_;
    EGLContext context_;
};

EGLDisplay openSurfacelessDisplay() {
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return EGL_NO_DISPLAY;
    return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

// The GL_VERSION text of a context made without a version request; "" when
// the driver gives none at all.
std::string offeredGlVersion(EGLDisplay display, EGLConfig config, EGLSurface surface) {
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) return "";
    std::string version;
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(eglGetProcAddress("glGetString"));
    constexpr unsigned int kGlVersion = 0x1F02;  // GL_VERSION
    if (getString && eglMakeCurrent(display, surface, surface, context)) {
        if (const unsigned char* text = getString(kGlVersion)) {
            version = reinterpret_cast<const char*>(text);
        }
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    eglDestroyContext(display, context);
    return version;
}

}  // namespace

WindowResult openHeadlessWindow(int width, int height) {
    WindowResult result;
    EGLDisplay display = openSurfacelessDisplay();
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) ||
        !eglBindAPI(EGL_OPENGL_API)) {
        result.error = WindowError::NoVideo;
        return result;
    }

    const EGLint configAttributes[] = {EGL_SURFACE_TYPE,
                                       EGL_PBUFFER_BIT,
                                       EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_BIT,
                                       EGL_RED_SIZE,
                                       8,
                                       EGL_GREEN_SIZE,
                                       8,
                                       EGL_BLUE_SIZE,
                                       8,
                                       EGL_ALPHA_SIZE,
                                       8,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count < 1) {
        eglTerminate(display);
        result.error = WindowError::NoGlFormat;
        return result;
    }

    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    if (surface == EGL_NO_SURFACE) {
        eglTerminate(display);
        result.error = WindowError::NoWindow;
        return result;
    }

    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                        4,
                                        EGL_CONTEXT_MINOR_VERSION,
                                        3,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                        EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        // The driver may still make an older context: say which, not just "no format".
        result.glOffered = offeredGlVersion(display, config, surface);
        eglDestroySurface(display, surface);
        eglTerminate(display);
        result.error = result.glOffered.empty() ? WindowError::NoGlFormat : WindowError::OldGl;
        return result;
    }
    if (!eglMakeCurrent(display, surface, surface, context)) {
        eglDestroyContext(display, context);
        eglDestroySurface(display, surface);
        eglTerminate(display);
        result.error = WindowError::CannotMakeCurrent;
        return result;
    }
    result.window = std::make_unique<EglHeadlessWindow>(display, surface, context);
    return result;
}

}  // namespace platform
