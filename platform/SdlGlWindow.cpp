// Desktop backend: an SDL2 window with an OpenGL 4.3 compatibility context.

#include <SDL.h>

#include <unordered_set>

#include "platform/GlWindow.h"

namespace platform {
namespace {

constexpr char kWindowTitle[] = "Tarsk - QM";
constexpr int kGlMajor = 4;
constexpr int kGlMinor = 3;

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
    SdlGlWindow(SDL_Window* window, SDL_GLContext context, bool doubleBuffered)
        : window_(window), context_(context), doubleBuffered_(doubleBuffered) {}

    ~SdlGlWindow() override {
        SDL_GL_MakeCurrent(window_, nullptr);
        SDL_GL_DeleteContext(context_);
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool pumpMessages(std::vector<uint32_t>& keys) override {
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
                        if (pressedWithShift_.count(event.key.keysym.sym) != 0 ||
                            (event.key.keysym.mod & KMOD_SHIFT)) {
                            code |= kKeyShiftFlag;
                        }
                        keys.push_back(code);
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
    }

  private:
    SDL_Window* window_;
    SDL_GLContext context_;
    bool doubleBuffered_;
    std::unordered_set<SDL_Keycode> pressedWithShift_;
};

void setContextAttributes(bool doubleBuffered) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, kGlMajor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, kGlMinor);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, doubleBuffered ? 1 : 0);
}

}  // namespace

WindowResult openDesktopWindow(int width, int height, bool fullScreen) {
    WindowResult result;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        result.error = WindowError::RegisterClass;
        return result;
    }
    auto fail = [&](WindowError error, SDL_Window* window) {
        if (window) SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        result.error = error;
        return std::move(result);
    };

    int x = 0, y = 0, w = width, h = height;
    Uint32 flags = SDL_WINDOW_OPENGL;
    if (fullScreen) {
        SDL_Rect bounds;
        if (SDL_GetDisplayBounds(0, &bounds) != 0) return fail(WindowError::CreateWindow, nullptr);
        x = bounds.x;
        y = bounds.y;
        w = bounds.w;
        h = bounds.h;
        flags |= SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN;
    } else {
        flags |= SDL_WINDOW_HIDDEN;
    }

    // Single-buffered first, as the frame loop expects; double-buffered with a
    // swap at the end of each frame where the driver offers nothing else.
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    bool doubleBuffered = false;
    for (bool tryDouble : {false, true}) {
        setContextAttributes(tryDouble);
        window = SDL_CreateWindow(kWindowTitle, x, y, w, h, flags);
        if (!window) return fail(WindowError::CreateWindow, nullptr);
        context = SDL_GL_CreateContext(window);
        int gotDouble = 0;
        if (context && SDL_GL_GetAttribute(SDL_GL_DOUBLEBUFFER, &gotDouble) == 0) {
            doubleBuffered = gotDouble != 0;
            break;
        }
        if (context) SDL_GL_DeleteContext(context);
        context = nullptr;
        SDL_DestroyWindow(window);
        window = nullptr;
    }
    if (!context) return fail(WindowError::ChoosePixelFormat, nullptr);
    if (SDL_GL_MakeCurrent(window, context) != 0) {
        SDL_GL_DeleteContext(context);
        return fail(WindowError::SetPixelFormat, window);
    }

    if (!fullScreen) {
        // The requested size is the outer size: borders and caption included.
        int top = 0, left = 0, bottom = 0, right = 0;
        if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0) {
            int clientW = width - left - right;
            int clientH = height - top - bottom;
            if (clientW > 0 && clientH > 0) SDL_SetWindowSize(window, clientW, clientH);
            SDL_SetWindowPosition(window, left, top);
        }
    }
    result.window = std::make_unique<SdlGlWindow>(window, context, doubleBuffered);
    return result;
}

}  // namespace platform
