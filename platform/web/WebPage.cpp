/*
 * Connects the C++ side to the page's script through EM_JS snippets for query values, window size,
 * the audio clock, messages and the ready signal, and hands each repaint of the browser's main
 * loop to a heap-held frame callback.
 */
#include "platform/web/WebPage.h"

#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstdlib>
#include <utility>

#include "platform/GlWindow.h"

namespace {

// The page's own script (tarsk.html) keeps the audio clock and the message.
EM_JS(double, pageAudioSeconds, (),
      { return Module.tarskAudioSeconds ? Module.tarskAudioSeconds() : -1; });
EM_JS(void, pageShowMessage, (const char* text), { Module.tarskShowMessage(UTF8ToString(text)); });
EM_JS(void, pageReady, (), { Module.tarskReady(); });
EM_JS(int, pageInnerWidth, (), { return window.innerWidth; });
EM_JS(int, pageInnerHeight, (), { return window.innerHeight; });
// A missing parameter becomes an empty string; the text is allocated with _malloc and the caller
// must free it, as pageParameter does.
EM_JS(char*, pageQueryValue, (const char* name), {
    const value = new URLSearchParams(location.search).get(UTF8ToString(name)) || "";
    const size = lengthBytesUTF8(value) + 1;
    const text = _malloc(size);
    stringToUTF8(value, text, size);
    return text;
});

constexpr double kNanosecondsPerSecond = 1.0e9;

void callFrame(void* argument) {
    auto* frame = static_cast<std::function<bool()>*>(argument);
    // A false return ends the loop and deletes the callback that runEachFrame allocated; nothing
    // else frees it.
    if (!(*frame)()) {
        emscripten_cancel_main_loop();
        delete frame;
    }
}

}  // namespace

namespace platform {

std::string pageParameter(const char* name) {
    char* text = pageQueryValue(name);
    std::string value = text;
    std::free(text);
    return value;
}

void pageWindowSize(int& width, int& height) {
    width = pageInnerWidth();
    height = pageInnerHeight();
}

int64_t audioClockNanoseconds() {
    const double seconds = pageAudioSeconds();
    if (seconds < 0.0) return -1;
    // Page seconds become nanoseconds, e.g. 1.5 s gives 1500000000; any negative value from the
    // page stays -1.
    return static_cast<int64_t>(seconds * kNanosecondsPerSecond);
}

void showPageMessage(const std::string& text) {
    pageShowMessage(text.c_str());
}

void showErrorBox(const char* text) {
    pageShowMessage(text);
}

void showPageReady() {
    pageReady();
}

void runEachFrame(std::function<bool()> frame) {
    // 0 frames per second: the browser's own repaint rate.
    emscripten_set_main_loop_arg(callFrame, new std::function<bool()>(std::move(frame)), 0, 0);
}

}  // namespace platform
