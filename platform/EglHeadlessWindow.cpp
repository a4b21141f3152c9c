// Headless backend: an OpenGL 4.3 compatibility context drawing into a pbuffer
// of the output size, on a device the EGL device extensions offer (a GPU's,
// chosen by number or the first one) or on Mesa's surfaceless platform. No
// display, no GPU needed; glReadPixels on framebuffer 0 reads what the root
// pass drew.

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/GlWindow.h"

namespace platform {
namespace {

// Owns the display, pbuffer surface and context that openHeadlessWindow created and made current;
// the pbuffer is the default framebuffer, so nothing is ever shown or swapped.
class EglHeadlessWindow final : public GlWindow {
  public:
    EglHeadlessWindow(EGLDisplay display, EGLSurface surface, EGLContext context)
        : display_(display), surface_(surface), context_(context) {}

    // Releases the context from this thread before destroying it and the surface, and terminates
    // the display last, since the other two handles belong to it.
    ~EglHeadlessWindow() override {
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display_, context_);
        eglDestroySurface(display_, surface_);
        eglTerminate(display_);
    }

    // A pbuffer gets no window-system events, so no keys are appended and quit is never requested;
    // frames need no swap and there is no window to show.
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

// Looked up on every call; null where EGL lacks eglGetPlatformDisplayEXT. The device paths below
// call it unchecked only after eglDevices has confirmed it is non-null.
PFNEGLGETPLATFORMDISPLAYEXTPROC platformDisplayEntry() {
    return reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
}

EGLDisplay openSurfacelessDisplay() {
    auto getPlatformDisplay = platformDisplayEntry();
    if (!getPlatformDisplay) return EGL_NO_DISPLAY;
    return getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
}

// Matches whole space-separated names: a hit must start the list or follow a space, and end at a
// space or the end, else the search resumes one character on; EGL_EXT_device inside
// "EGL_EXT_device_base" is rejected. A null list has no names.
bool hasExtension(const char* list, const char* name) {
    if (!list) return false;
    const size_t length = std::strlen(name);
    for (const char* at = std::strstr(list, name); at; at = std::strstr(at + 1, name)) {
        const bool starts = at == list || at[-1] == ' ';
        if (starts && (at[length] == ' ' || at[length] == '\0')) return true;
    }
    return false;
}

constexpr const char* kNoDeviceExtensions =
    "this EGL offers no GL devices to choose from (it lacks EGL_EXT_device_enumeration or "
    "EGL_EXT_platform_device); the default device draws";

// The EGL devices in the driver's order; false when the extensions are absent.
bool eglDevices(std::vector<EGLDeviceEXT>& devices) {
    // Client extensions, queried without a display since none is open yet.
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasExtension(client, "EGL_EXT_device_enumeration") ||
        !hasExtension(client, "EGL_EXT_platform_device") || !platformDisplayEntry()) {
        return false;
    }
    auto queryDevices =
        reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    EGLint count = 0;
    // Two calls: the first only counts, the second fills the buffer; a negative count is refused
    // before it is cast to size_t.
    if (!queryDevices || !queryDevices(0, nullptr, &count) || count < 0) return false;
    devices.resize(static_cast<size_t>(count));
    if (!queryDevices(count, devices.data(), &count)) return false;
    // The second call may report fewer devices than the first, so the vector is trimmed to what
    // was filled.
    devices.resize(static_cast<size_t>(count));
    return true;
}

const char* deviceString(EGLDeviceEXT device, EGLint name) {
    auto queryString = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(
        eglGetProcAddress("eglQueryDeviceStringEXT"));
    return queryString ? queryString(device, name) : nullptr;
}

// Mesa's software device is one of the devices too; auto takes a GPU first.
bool isSoftware(EGLDeviceEXT device) {
    return hasExtension(deviceString(device, EGL_EXTENSIONS), "EGL_MESA_device_software");
}

// The display for device (kAutoDevice: the first GPU, else surfaceless), or
// EGL_NO_DISPLAY with why in detail when that device is not there.
EGLDisplay openDeviceDisplay(int device, std::string& detail) {
    std::vector<EGLDeviceEXT> devices;
    // Enumeration failure is tolerated on the automatic path: the device list stays empty and the
    // loop below falls straight to surfaceless.
    const bool enumerated = eglDevices(devices);
    if (device == kAutoDevice) {
        for (EGLDeviceEXT candidate : devices) {
            // Software devices are skipped so a GPU is preferred; detail stays empty on this path,
            // so any failure becomes NoVideo, not NoDevice.
            if (isSoftware(candidate)) continue;
            EGLDisplay display =
                platformDisplayEntry()(EGL_PLATFORM_DEVICE_EXT, candidate, nullptr);
            if (display != EGL_NO_DISPLAY) return display;
        }
        return openSurfacelessDisplay();
    }
    if (!enumerated) {
        detail = std::string("no GL device ") + std::to_string(device) + ": " + kNoDeviceExtensions;
        return EGL_NO_DISPLAY;
    }
    // Any other number out of range fails, including negatives other than kAutoDevice; with two
    // devices, 2 gives "there are 2, numbered from 0".
    if (device < 0 || static_cast<size_t>(device) >= devices.size()) {
        detail = "no GL device " + std::to_string(device) + ": there are " +
                 std::to_string(devices.size()) + ", numbered from 0 (see --egl-device list)";
        return EGL_NO_DISPLAY;
    }
    return platformDisplayEntry()(EGL_PLATFORM_DEVICE_EXT, devices[static_cast<size_t>(device)],
                                  nullptr);
}

// The GL_VERSION text of a context made without a version request; "" when
// the driver gives none at all.
std::string offeredGlVersion(EGLDisplay display, EGLConfig config, EGLSurface surface) {
    // Asks for no version, so the driver picks one; the context is current only long enough to
    // read GL_VERSION, then released and destroyed so the caller can still destroy the surface.
    // Any failed step leaves the text empty.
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

WindowResult openHeadlessWindow(int width, int height, int device) {
    WindowResult result;
    EGLDisplay display = openDeviceDisplay(device, result.detail);
    // A non-empty detail is the only sign that the asked-for device is not there;
    // openDeviceDisplay sets it only for devices given by number.
    if (!result.detail.empty()) {
        result.error = WindowError::NoDevice;
        return result;
    }
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr) ||
        !eglBindAPI(EGL_OPENGL_API)) {
        result.error = WindowError::NoVideo;
        return result;
    }

    // A pbuffer-capable config for desktop OpenGL with 8 bits per channel including alpha; only
    // the first match is taken.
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
    // eglChooseConfig can succeed with no match, so count is checked too; the display is
    // terminated before returning.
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
        // Any version text means the driver makes contexts but not 4.3, so OldGl carries that
        // text; none means no context at all.
        result.error = result.glOffered.empty() ? WindowError::NoGlFormat : WindowError::OldGl;
        return result;
    }
    // Made current last so the context is current on return; each failure above undoes what was
    // created so far, in reverse.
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

// Numbers devices by position in the eglDevices list, as openHeadlessWindow does, so name i
// describes device i. names is cleared only after the extensions are found; "" means success.
std::string listHeadlessDevices(std::vector<std::string>& names) {
    std::vector<EGLDeviceEXT> devices;
    if (!eglDevices(devices)) return kNoDeviceExtensions;
    using GetString = const unsigned char* (*)(unsigned int);
    constexpr unsigned int kGlRenderer = 0x1F01;  // GL_RENDERER
    names.clear();
    for (size_t i = 0; i < devices.size(); ++i) {
        // The renderer's own name, from a small context on the device.
        std::string name = "(cannot draw: no OpenGL 4.3 context)";
        // One 1x1 window per device, destroyed at the end of each iteration, so one context exists
        // at a time; every opening failure gives the same placeholder.
        WindowResult opened = openHeadlessWindow(1, 1, static_cast<int>(i));
        if (opened.window) {
            auto getString =
                reinterpret_cast<GetString>(opened.window->getProcAddress("glGetString"));
            const unsigned char* text = getString ? getString(kGlRenderer) : nullptr;
            name = text ? reinterpret_cast<const char*>(text) : "(no renderer name)";
        }
        // Only devices advertising EGL_EXT_device_drm are asked for a DRM file, appended after a
        // comma.
        if (hasExtension(deviceString(devices[i], EGL_EXTENSIONS), "EGL_EXT_device_drm")) {
            if (const char* file = deviceString(devices[i], EGL_DRM_DEVICE_FILE_EXT)) {
                name += std::string(", ") + file;
            }
        }
        names.push_back(name);
    }
    return "";
}

}  // namespace platform
