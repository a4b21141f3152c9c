// Desktop backend: an SDL2 window with an OpenGL 4.3 compatibility context.

#include <SDL.h>

#include <string>
#include <unordered_set>

#include "platform/GlWindow.h"

namespace platform {
namespace {

constexpr char kWindowTitle[] = "Tarsk - QM";
constexpr int kGlMajor = 4;
constexpr int kGlMinor = 3;
// How long showWindow waits for the window manager to frame the window; a
// window still unframed by then has no frame, and its client size is its size.
constexpr Uint32 kFrameWaitMilliseconds = 500;
constexpr Uint32 kFramePollMilliseconds = 10;

// Windows virtual-key codes for the keys SDL reports; unknown keys give 0.
uint32_t virtualKeyFor(SDL_Keycode key) {
    if (key == SDLK_ESCAPE) return kVirtualKeyEscape;
    if (key == SDLK_RETURN) return 0x0D;
    if (key == SDLK_SPACE) return 0x20;
    if (key == SDLK_TAB) return 0x09;
    if (key == SDLK_BACKSPACE) return 0x08;
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + static_cast<uint32_t>(key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + static_cast<uint32_t>(key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return 0x70 + static_cast<uint32_t>(key - SDLK_F1);
    if (key == SDLK_LEFT) return 0x25;
    if (key == SDLK_UP) return 0x26;
    if (key == SDLK_RIGHT) return 0x27;
    if (key == SDLK_DOWN) return 0x28;
    if (key == SDLK_PAGEUP) return kVirtualKeyPageUp;
    if (key == SDLK_PAGEDOWN) return kVirtualKeyPageDown;
    if (key == SDLK_HOME) return kVirtualKeyHome;
    if (key == SDLK_LEFTBRACKET) return kVirtualKeyOpenBracket;
    if (key == SDLK_RIGHTBRACKET) return kVirtualKeyCloseBracket;
    return 0;
}

class SdlGlWindow final : public GlWindow {
  public:
    SdlGlWindow(SDL_Window* window, SDL_GLContext context, bool doubleBuffered, int outerWidth,
                int outerHeight, bool fullScreen)
        : window_(window),
          context_(context),
          doubleBuffered_(doubleBuffered),
          outerWidth_(outerWidth),
          outerHeight_(outerHeight),
          fullScreen_(fullScreen) {}

    ~SdlGlWindow() override {
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(context_);
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool pumpMessages(std::vector<KeyRelease>& keys) override {
        bool quit = false;
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            switch (event.type) {
                case SDL_QUIT:
                    quit = true;
                    break;
                case SDL_WINDOWEVENT:
                    if (event.window.event == SDL_WINDOWEVENT_CLOSE) quit = true;
                    break;
                case SDL_KEYDOWN:
                    // Typing Escape quits at once, as the character message would.
                    if (event.key.keysym.sym == SDLK_ESCAPE) quit = true;
                    // A key counts as shifted when Shift was down as it went
                    // down, whether or not Shift is let go first.
                    if (event.key.keysym.mod & KMOD_SHIFT) {
                        pressedWithShift_.insert(event.key.keysym.sym);
                    } else if (!event.key.repeat) {
                        pressedWithShift_.erase(event.key.keysym.sym);
                    }
                    break;
                case SDL_KEYUP:
                    if (uint32_t code = virtualKeyFor(event.key.keysym.sym)) {
                        const bool shift = pressedWithShift_.count(event.key.keysym.sym) != 0 ||
                                           (event.key.keysym.mod & KMOD_SHIFT) != 0;
                        keys.push_back({code, shift});
                    }
                    break;
                default:
                    break;
            }
        }
        return quit;
    }

    void endFrame() override {
        if (doubleBuffered_) SDL_GL_SwapWindow(window_);
    }

    bool isDoubleBuffered() const override { return doubleBuffered_; }

    GlProc getProcAddress(const char* name) override {
        return reinterpret_cast<GlProc>(SDL_GL_GetProcAddress(name));
    }

    void setTitle(const std::string& title) override { SDL_SetWindowTitle(window_, title.c_str()); }

    void showWindow() override {
        SDL_ShowWindow(window_);
        // The show is watched, not used: no pointer over the picture.
        SDL_ShowCursor(SDL_DISABLE);
        if (!fullScreen_) fitOuterSize();
    }

  private:
    // The requested size is the outer size, borders and caption included.
    // X11 tells the frame only once the window manager has framed the mapped
    // window, so this waits for it before shrinking the client area.
    void fitOuterSize() {
        int top = 0, left = 0, bottom = 0, right = 0;
        const Uint32 start = SDL_GetTicks();
        while (true) {
            SDL_PumpEvents();
            if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0) return;
            if (top != 0 || left != 0 || bottom != 0 || right != 0) break;
            if (SDL_GetTicks() - start >= kFrameWaitMilliseconds) return;
            SDL_Delay(kFramePollMilliseconds);
        }
        const int clientWidth = outerWidth_ - left - right;
        const int clientHeight = outerHeight_ - top - bottom;
        if (clientWidth > 0 && clientHeight > 0) {
            SDL_SetWindowSize(window_, clientWidth, clientHeight);
        }
        // Positions are the client area's: the frame's corner lands at (0, 0).
        SDL_SetWindowPosition(window_, left, top);
    }

    SDL_Window* window_;
    SDL_GLContext context_;
    bool doubleBuffered_;
    int outerWidth_;
    int outerHeight_;
    bool fullScreen_;
    std::unordered_set<SDL_Keycode> pressedWithShift_;
};

// versioned: the show's 4.3 compatibility context; otherwise whatever the
// driver gives by default, only to learn which version it offers.
void setContextAttributes(bool doubleBuffered, bool versioned) {
    SDL_GL_ResetAttributes();
    if (versioned) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, kGlMajor);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, kGlMinor);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    }
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, doubleBuffered ? 1 : 0);
}

struct Opened {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool doubleBuffered = false;
    bool madeWindow = false;  // a window came up, whatever became of the context
};

// Single-buffered first, as the frame loop expects; double-buffered, with a
// swap at the end of each frame, where the driver offers nothing else. On X11
// the GL visual is chosen when the window is made, so both can fail there.
Opened openWithContext(int x, int y, int w, int h, Uint32 flags, bool versioned) {
    Opened opened;
    for (bool tryDouble : {false, true}) {
        setContextAttributes(tryDouble, versioned);
        SDL_Window* window = SDL_CreateWindow(kWindowTitle, x, y, w, h, flags);
        if (!window) continue;
        opened.madeWindow = true;
        SDL_GLContext context = SDL_GL_CreateContext(window);
        int gotDouble = 0;
        if (context && SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &gotDouble) == 0) {
            opened.window = window;
            opened.context = context;
            opened.doubleBuffered = gotDouble != 0;
            return opened;
        }
        if (context) SDL_GL_DeleteContext(context);
        SDL_DestroyWindow(window);
    }
    return opened;
}

// The GL_VERSION text of a context made without a version request; "" when
// the driver gives none at all.
std::string offeredGlVersion(int x, int y, int w, int h, Uint32 flags) {
    Opened probe =
        openWithContext(x, y, w, h, (flags & ~SDL_WINDOW_SHOWN) | SDL_WINDOW_HIDDEN, false);
    if (!probe.context) return "";
    std::string version;
    using GetString = const unsigned char* (*)(unsigned int);
    auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int kGlVersion = 0x1F02;  // GL_VERSION
    if (getString && SDL_GL_MakeCurrent(probe.window, probe.context) == 0) {
        if (const unsigned char* text = getString(kGlVersion)) {
            version = reinterpret_cast<const char*>(text);
        }
        SDL_GL_MakeCurrent(probe.window, nullptr);
    }
    SDL_GL_DeleteContext(probe.context);
    SDL_DestroyWindow(probe.window);
    return version;
}

}  // namespace

WindowResult openDesktopWindow(int width, int height, bool fullScreen) {
    WindowResult result;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        result.error = WindowError::NoVideo;
        return result;
    }
    auto fail = [&](WindowError error) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        result.error = error;
        return std::move(result);
    };

    int x = 0, y = 0, w = width, h = height;
    // Hidden until showWindow, full screen too: a failed start's box then
    // stands on the desktop, not over a blank surface.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (fullScreen) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(0, &bounds) != 0) return fail(WindowError::NoWindow);
        x = bounds.x;
        y = bounds.y;
        w = bounds.w;
        h = bounds.h;
        flags |= SDL_WINDOW_BORDERLESS;
    }

    Opened opened = openWithContext(x, y, w, h, flags, true);
    if (!opened.context) {
        if (!opened.madeWindow) return fail(WindowError::NoWindow);
        // The driver may still make an older context: say which, not just "no format".
        result.glOffered = offeredGlVersion(x, y, w, h, flags);
        return fail(result.glOffered.empty() ? WindowError::NoGlFormat : WindowError::OldGl);
    }
    if (SDL_GL_MakeCurrent(opened.window, opened.context) != 0) {
        SDL_GL_DeleteContext(opened.context);
        SDL_DestroyWindow(opened.window);
        return fail(WindowError::CannotMakeCurrent);
    }
    result.window = std::make_unique<SdlGlWindow>(opened.window, opened.context,
                                                  opened.doubleBuffered, width, height, fullScreen);
    return result;
}

}  // namespace platform
