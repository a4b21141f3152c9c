// The show's window in a browser: the page's canvas with a WebGL2 context,
// key releases from the page, and F for full screen.
#include <emscripten/html5.h>

#include <utility>
#include <vector>

#include "platform/GlWindow.h"

namespace platform {

namespace {

constexpr const char* kCanvas = "#canvas";
constexpr int kWebGlMajorVersion = 2;
constexpr uint32_t kVirtualKeyF = 'F';

// What the page reported since the last pump (filled by the page's handlers).
std::vector<KeyRelease> gPendingKeys;

EM_BOOL onKeyUp(int, const EmscriptenKeyboardEvent* event, void*) {
    const auto code = static_cast<uint32_t>(event->keyCode);
    if (code == kVirtualKeyF) {
        // The browser grants full screen only inside the key's own handler.
        EmscriptenFullscreenStrategy strategy{};
        strategy.scaleMode = EMSCRIPTEN_FULLSCREEN_SCALE_ASPECT;
        strategy.filteringMode = EMSCRIPTEN_FULLSCREEN_FILTERING_DEFAULT;
        emscripten_request_fullscreen_strategy(kCanvas, EM_TRUE, &strategy);
        return EM_TRUE;
    }
    // Escape is the browser's own key for leaving full screen: in a page it
    // must not end the show.
    if (code == kVirtualKeyEscape) return EM_FALSE;
    gPendingKeys.push_back({code, event->shiftKey != 0});
    return EM_FALSE;
}

class WebGlWindow : public GlWindow {
  public:
    explicit WebGlWindow(EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context) : context_(context) {
        emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, onKeyUp);
    }
    ~WebGlWindow() override {
        emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, nullptr);
        emscripten_webgl_destroy_context(context_);
    }

    bool pumpMessages(std::vector<KeyRelease>& keys) override {
        keys.insert(keys.end(), gPendingKeys.begin(), gPendingKeys.end());
        gPendingKeys.clear();
        return false;  // a page is closed, never asked to quit
    }

    // The browser shows what was drawn once the frame's callback returns.
    void endFrame() override {}
    bool isDoubleBuffered() const override { return true; }
    bool guaranteesShowGl() const override { return true; }

    GlProc getProcAddress(const char* name) override {
        return reinterpret_cast<GlProc>(emscripten_webgl_get_proc_address(name));
    }

    void showWindow() override {}
    void setTitle(const std::string& title) override { emscripten_set_window_title(title.c_str()); }

  private:
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context_;
};

}  // namespace

WindowResult openDesktopWindow(int width, int height, bool /*fullScreen*/) {
    WindowResult result;
    emscripten_set_canvas_element_size(kCanvas, width, height);
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.majorVersion = kWebGlMajorVersion;
    attributes.minorVersion = 0;
    attributes.alpha = EM_FALSE;
    attributes.depth = EM_TRUE;
    attributes.antialias = EM_FALSE;
    attributes.premultipliedAlpha = EM_FALSE;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context =
        emscripten_webgl_create_context(kCanvas, &attributes);
    if (context <= 0) {
        result.error = WindowError::NoGlContext;
        return result;
    }
    if (emscripten_webgl_make_context_current(context) != EMSCRIPTEN_RESULT_SUCCESS) {
        emscripten_webgl_destroy_context(context);
        result.error = WindowError::CannotMakeCurrent;
        return result;
    }
    result.window = std::make_unique<WebGlWindow>(context);
    return result;
}

WindowResult openHeadlessWindow(int, int) {
    WindowResult result;
    result.error = WindowError::NoVideo;
    return result;
}

bool hasDisplay() {
    return true;
}

GlProc glLibrarySymbol(const char* name) {
    return reinterpret_cast<GlProc>(emscripten_webgl_get_proc_address(name));
}

}  // namespace platform
