// Windows backend: a Win32 window of class "OpenGL" (or, full screen, a
// borderless surface over the nearest monitor) with a single-buffered pixel
// format and the driver's default WGL context. The headless variant is the
// same window kept hidden, for the capture tool and tests. (Wine draws a
// hidden window off-screen and reads it back; a pbuffer there breaks on
// Xvfb's shared-memory images.)
//
// wglCreateContext asks for no version: the driver gives its newest
// compatibility context, so opening never fails for an old OpenGL here. The
// show's feature check reads that context's version and names it instead.

#include <windows.h>

#include <array>
#include <string>

#include "platform/GlWindow.h"
#include "platform/win32/Win32Text.h"

namespace platform {
namespace {

constexpr wchar_t kClassName[] = L"OpenGL";
constexpr wchar_t kWindowTitle[] = L"Tarsk - QM";
constexpr wchar_t kSurfaceClass[] = L"static";
constexpr wchar_t kSurfaceTitle[] = L"something interesting might go here";
constexpr DWORD kWindowStyle = WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW;
constexpr BYTE kColourBits = 32;
constexpr WPARAM kEscapeCharacter = 27;
// Virtual-key codes are one byte.
constexpr uint32_t kVirtualKeyCount = 256;

constexpr wchar_t kHeadlessTitle[] = L"Tarsk off-screen";

// Registered once per process, on the first open.
HINSTANCE moduleHandle = nullptr;
PAINTSTRUCT paintRecord;

// The high bit of GetKeyState says the key is down now.
bool shiftIsDown() {
    return (GetKeyState(VK_SHIFT) & 0x8000) != 0;
}

class WglWindow;
LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, WNDPROC fallback);

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return handleMessage(window, message, wParam, lParam, nullptr);
}

// The full-screen surface is a system "static" window; it is subclassed so
// Escape and close requests reach it as they reach the bordered window.
WNDPROC staticProcedure = nullptr;
LRESULT CALLBACK surfaceProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return handleMessage(window, message, wParam, lParam, staticProcedure);
}

class WglWindow final : public GlWindow {
  public:
    WglWindow(HWND window, HDC dc, HGLRC context, bool doubleBuffered)
        : window_(window), dc_(dc), context_(context), doubleBuffered_(doubleBuffered) {
        SetLastError(0);
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }

    ~WglWindow() override {
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        wglMakeCurrent(nullptr, nullptr);
        ReleaseDC(window_, dc_);
        wglDeleteContext(context_);
        DestroyWindow(window_);
    }

    bool pumpMessages(std::vector<KeyRelease>& keys) override {
        bool quit = false;
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) quit = true;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        keys.insert(keys.end(), released_.begin(), released_.end());
        released_.clear();
        return quit;
    }

    // A driver may give a double-buffered format although none was asked for:
    // what was drawn is then shown by the swap.
    void endFrame() override {
        if (doubleBuffered_) SwapBuffers(dc_);
    }
    bool isDoubleBuffered() const override { return doubleBuffered_; }

    GlProc getProcAddress(const char* name) override {
        return reinterpret_cast<GlProc>(wglGetProcAddress(name));
    }

    void showWindow() override {
        ShowWindow(window_, SW_SHOWNORMAL);
        // Key releases go to the window with the focus.
        SetForegroundWindow(window_);
        SetFocus(window_);
        // The show is watched, not used: no pointer over the picture.
        ShowCursor(FALSE);
    }

    void setTitle(const std::string& title) override {
        SetWindowTextW(window_, widen(title).c_str());
    }

    // A key counts as shifted when Shift was down as it went down, whether or
    // not Shift is let go first.
    void keyPressed(uint32_t code) {
        if (code < kVirtualKeyCount) pressedWithShift_[code] = shiftIsDown();
    }

    void keyReleased(uint32_t code) {
        const bool shifted = shiftIsDown() || (code < kVirtualKeyCount && pressedWithShift_[code]);
        released_.push_back({code, shifted});
    }

  private:
    HWND window_;
    HDC dc_;
    HGLRC context_;
    bool doubleBuffered_;
    std::vector<KeyRelease> released_;
    std::array<bool, kVirtualKeyCount> pressedWithShift_{};
};

LRESULT handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, WNDPROC fallback) {
    auto* owner = reinterpret_cast<WglWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
        case WM_SIZE:
            PostMessageW(window, WM_PAINT, 0, 0);
            return 0;
        case WM_PAINT:
            BeginPaint(window, &paintRecord);
            EndPaint(window, &paintRecord);
            return 0;
        case WM_CLOSE:
            PostQuitMessage(0);
            return 0;
        case WM_KEYDOWN:
            if (owner) owner->keyPressed(static_cast<uint32_t>(wParam));
            return 0;
        case WM_KEYUP:
            if (owner) owner->keyReleased(static_cast<uint32_t>(wParam));
            return 0;
        case WM_CHAR:
            if (wParam == kEscapeCharacter) PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    if (fallback) return CallWindowProcW(fallback, window, message, wParam, lParam);
    return DefWindowProcW(window, message, wParam, lParam);
}

bool registerClass() {
    if (moduleHandle) return true;
    // The handle is kept only once the class is registered, so that a failed
    // registration is tried again rather than taken as done.
    HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass{};
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = module;
    windowClass.hIcon = LoadIconW(nullptr, IDI_WINLOGO);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kClassName;
    if (RegisterClassW(&windowClass) == 0) return false;
    moduleHandle = module;
    return true;
}

// The surface over the monitor nearest to the main window; null on failure.
// Like the bordered window it stays hidden until showWindow, so that a box
// about a failed start is not shown over a blank screen.
HWND createFullScreenSurface(HWND main) {
    MONITORINFO info{};
    info.cbSize = sizeof(MONITORINFO);
    HMONITOR monitor = MonitorFromWindow(main, MONITOR_DEFAULTTONEAREST);
    if (!monitor || !GetMonitorInfoW(monitor, &info)) return nullptr;
    const RECT& r = info.rcMonitor;
    HWND surface =
        CreateWindowExW(0, kSurfaceClass, kSurfaceTitle, WS_POPUP, r.left, r.top, r.right - r.left,
                        r.bottom - r.top, main, nullptr, moduleHandle, nullptr);
    if (surface) {
        staticProcedure = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(surface, GWLP_WNDPROC));
        SetWindowLongPtrW(surface, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(surfaceProcedure));
    }
    return surface;
}

// The single-buffered RGBA format: no double buffer, depth, stencil or alpha.
// doubleBuffered tells whether the format the driver chose has one all the same.
WindowError setPixelFormat(HWND window, bool& doubleBuffered) {
    HDC dc = GetDC(window);
    PIXELFORMATDESCRIPTOR format{};
    format.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = kColourBits;
    WindowError error = WindowError::None;
    const int chosen = ChoosePixelFormat(dc, &format);
    if (chosen == 0) {
        error = WindowError::NoGlFormat;
    } else if (!SetPixelFormat(dc, chosen, &format)) {
        error = WindowError::CannotSetFormat;
    } else {
        PIXELFORMATDESCRIPTOR described{};
        doubleBuffered = DescribePixelFormat(dc, chosen, sizeof(described), &described) != 0 &&
                         (described.dwFlags & PFD_DOUBLEBUFFER) != 0;
    }
    ReleaseDC(window, dc);
    return error;
}

// Context on the drawing window, made current on this thread. On failure
// the top window of this open goes (with the drawing window, which it owns
// in full screen).
WindowResult bindContext(HWND window, HWND top, bool doubleBuffered) {
    WindowResult result;
    HDC dc = GetDC(window);
    HGLRC context = wglCreateContext(dc);
    if (!context || !wglMakeCurrent(dc, context)) {
        if (context) wglDeleteContext(context);
        ReleaseDC(window, dc);
        DestroyWindow(top);
        result.error = context ? WindowError::CannotMakeCurrent : WindowError::NoGlContext;
        return result;
    }
    result.window = std::make_unique<WglWindow>(window, dc, context, doubleBuffered);
    return result;
}

WindowResult failed(WindowError error) {
    WindowResult result;
    result.error = error;
    return result;
}

}  // namespace

WindowResult openDesktopWindow(int width, int height, bool fullScreen) {
    static_assert(sizeof(MONITORINFO) == 40 && sizeof(PIXELFORMATDESCRIPTOR) == 40);
    if (!registerClass()) return failed(WindowError::NoVideo);
    HWND main = CreateWindowExW(0, kClassName, kWindowTitle, kWindowStyle, 0, 0, width, height,
                                nullptr, nullptr, moduleHandle, nullptr);
    if (!main) return failed(WindowError::NoWindow);
    HWND window = fullScreen ? createFullScreenSurface(main) : main;
    // A failure leaves no window behind (the main window takes the surface it owns with it).
    if (!window) {
        DestroyWindow(main);
        return failed(WindowError::NoWindow);
    }
    bool doubleBuffered = false;
    if (WindowError error = setPixelFormat(window, doubleBuffered); error != WindowError::None) {
        DestroyWindow(main);
        return failed(error);
    }
    return bindContext(window, main, doubleBuffered);
}

WindowResult openHeadlessWindow(int width, int height, int device) {
    if (device != kAutoDevice) {
        WindowResult result;
        result.error = WindowError::NoDevice;
        result.detail = "a choice of GL device is not supported on Windows; the desktop's draws";
        return result;
    }
    // A popup has no borders, so its client area is the whole requested size.
    if (!registerClass()) return failed(WindowError::NoVideo);
    HWND window = CreateWindowExW(0, kClassName, kHeadlessTitle, WS_POPUP, 0, 0, width, height,
                                  nullptr, nullptr, moduleHandle, nullptr);
    if (!window) return failed(WindowError::NoWindow);
    bool doubleBuffered = false;
    if (WindowError error = setPixelFormat(window, doubleBuffered); error != WindowError::None) {
        DestroyWindow(window);
        return failed(error);
    }
    return bindContext(window, window, doubleBuffered);
}

std::string listHeadlessDevices(std::vector<std::string>&) {
    return "a choice of GL device is not supported on Windows; the desktop's draws";
}

bool hasDisplay() {
    return true;
}

void showErrorBox(const char* text) {
    // Win32 always has a desktop to show it on; the caller has already
    // written the text to stderr.
    MessageBoxW(nullptr, widen(text).c_str(), L"Error", MB_OK);
}

GlProc glLibrarySymbol(const char* name) {
    // Loaded again for every name and kept, like the GL library itself.
    HMODULE library = LoadLibraryA("opengl32.dll");
    if (!library) return nullptr;
    return reinterpret_cast<GlProc>(GetProcAddress(library, name));
}

}  // namespace platform
