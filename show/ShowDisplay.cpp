#include "show/ShowDisplay.h"

#include <cstdio>
#include <string>

namespace {

std::unique_ptr<ShowDisplay> failToStart(const std::string& text) {
    std::fprintf(stderr, "tarsk: %s\n", text.c_str());
    platform::showErrorBox(text.c_str());
    return nullptr;
}

}  // namespace

std::unique_ptr<ShowDisplay> openShowDisplay(int width, int height, bool fullScreen) {
    platform::WindowResult opened = platform::openDesktopWindow(width, height, fullScreen);
    if (!opened.window) return failToStart(windowErrorText(opened));
    auto show = std::make_unique<ShowDisplay>();
    show->window = std::make_unique<Window>(std::move(opened.window));
    // The driver is checked while the window is still hidden: a box saying it
    // is too old then stands on the user's desktop, with the pointer.
    if (std::string error = show->picture.open(show->window->surface()); !error.empty()) {
        return failToStart(error);
    }
    show->window->show();
    return show;
}
