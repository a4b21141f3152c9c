#pragma once
// The window and GL context the show draws into.
//
// Offers: a window (or full-screen surface, or an off-screen pbuffer) with a
// current OpenGL 4.3 compatibility context, a message pump that reports key
// releases (the virtual-key code, Escape = 27, with the Shift state beside
// it) and quit requests, the end of a frame, a window title, GL entry-point
// lookup, and a modal error box. Where the driver has no 4.3 context, opening
// says which version it does offer.
// Does not offer: resizing, input other than key releases, more than one
// window, or use from any thread but the one that opened it.
//
// Backends: the desktop one (SDL2) and the headless one (EGL on a device the
// EGL device extensions offer, or Mesa's surfaceless platform), which tests
// and the capture tool use.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

constexpr uint32_t kVirtualKeyEscape = 27;
constexpr uint32_t kVirtualKeySpace = 0x20;
constexpr uint32_t kVirtualKeyPageUp = 0x21;
constexpr uint32_t kVirtualKeyPageDown = 0x22;
constexpr uint32_t kVirtualKeyHome = 0x24;
constexpr uint32_t kVirtualKeyLeft = 0x25;
constexpr uint32_t kVirtualKeyRight = 0x27;
constexpr uint32_t kVirtualKeyL = 'L';
constexpr uint32_t kVirtualKeyOpenBracket = 0xDB;
constexpr uint32_t kVirtualKeyCloseBracket = 0xDD;

// One released key: its virtual-key code alone, and whether Shift was held
// (down as the key went down or as it came up).
struct KeyRelease {
    uint32_t code = 0;
    bool shift = false;

    bool operator==(const KeyRelease&) const = default;
};

// What went wrong while opening; the show maps each to the text the user reads.
enum class WindowError {
    None,
    NoVideo,            // the window system (or EGL display) could not be set up
    NoWindow,           // no monitor, no window or no surface
    NoGlFormat,         // no GL context at all with the pixel format we need
    CannotSetFormat,    // the chosen pixel format could not be set on the window
    NoGlContext,        // the pixel format is set, but no context could be created on it
    OldGl,              // a context, but older than OpenGL 4.3 (see glOffered)
    CannotMakeCurrent,  // the context could not be made current
    NoDevice,           // the GL device asked for is not there (see detail)
};

// Shows text in a modal message box captioned "Error" and waits for it to be
// closed, where a display exists; does nothing otherwise.
void showErrorBox(const char* text);

using GlProc = void (*)();

class GlWindow {
  public:
    virtual ~GlWindow() = default;

    // Handles every pending message. Appends key releases to keys; returns
    // true when the user asked to quit (close box, or Escape typed).
    virtual bool pumpMessages(std::vector<KeyRelease>& keys) = 0;

    // Called after glFlush/glFinish; swaps only where the driver gave us a
    // double-buffered surface instead of the single-buffered one we asked for.
    virtual void endFrame() = 0;

    virtual bool isDoubleBuffered() const = 0;

    // The context's own lookup; may return junk or null for unknown names.
    virtual GlProc getProcAddress(const char* name) = 0;

    // Shows the bordered window and, once it is on screen and its frame is
    // known, makes the frame the requested outer size.
    virtual void showWindow() = 0;

    // True where opening already guaranteed the GL the show needs (a WebGL2
    // context), whose version text names no desktop OpenGL version to check.
    virtual bool guaranteesShowGl() const { return false; }

    // Sets the window's caption; surfaces without one ignore it.
    virtual void setTitle(const std::string& /*title*/) {}
};

struct WindowResult {
    std::unique_ptr<GlWindow> window;
    WindowError error = WindowError::None;
    std::string glOffered;  // OldGl: the driver's GL_VERSION text when asked for no version
    std::string detail;     // NoDevice: which device, and what there is
};

// A headless context's device: the first GPU the EGL device extensions
// (EGL_EXT_device_enumeration, EGL_EXT_platform_device) offer, or where there
// is none (or no such extensions), Mesa's surfaceless platform, which draws
// in software (llvmpipe).
inline constexpr int kAutoDevice = -1;

// A bordered window of the given outer size titled "Tarsk - QM", or in
// full-screen mode a borderless surface covering the monitor. The context is
// current on return; the window or surface stays hidden until showWindow.
WindowResult openDesktopWindow(int width, int height, bool fullScreen);

// An off-screen pbuffer of the given size as the default framebuffer, drawn
// by device (kAutoDevice, or a number from listHeadlessDevices).
WindowResult openHeadlessWindow(int width, int height, int device = kAutoDevice);

// The devices a headless context can draw on, in number order, each described
// by its GL renderer (and its DRM device file where it has one). "" or why
// there is no choice (the EGL device extensions absent, or another platform).
std::string listHeadlessDevices(std::vector<std::string>& devices);

// True when a desktop display is reachable (DISPLAY or WAYLAND_DISPLAY set).
bool hasDisplay();

// The GL library's own exported symbol, for entry points the context lookup
// does not resolve.
GlProc glLibrarySymbol(const char* name);

}  // namespace platform
