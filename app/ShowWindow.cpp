/*
 * Opens the show's desktop window and the picture on its surface. Any failure is reported on
 * stderr and in an error box, and null is returned.
 */
#include "app/ShowWindow.h"

#include <cstdio>
#include <string>

namespace {

std::unique_ptr<ShowWindow> failToStart(const std::string& text) {
    std::fprintf(stderr, "tarsk: %s\n", text.c_str());
    platform::showErrorBox(text.c_str());
    return nullptr;
}

}  // namespace

std::unique_ptr<ShowWindow> openShowWindow(int width, int height, bool fullScreen) {
    platform::WindowResult opened = platform::openDesktopWindow(width, height, fullScreen);
    if (!opened.window) return failToStart(windowErrorText(opened));
    auto show = std::make_unique<ShowWindow>();
    show->window = std::make_unique<Window>(std::move(opened.window));
    show->window->show();
    // The picture opens only after the window is shown. On an error, the window just made is
    // destroyed along with show.
    if (std::string error = show->picture.open(show->window->surface()); !error.empty()) {
        return failToStart(error);
    }
    return show;
}
