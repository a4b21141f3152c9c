/*
 * Wraps the platform surface: adopt keeps a result's window or reports its error, and takeKeys
 * hands over what pumpMessages collected.
 */
#include "app/Window.h"

bool Window::adopt(platform::WindowResult result) {
    if (!result.window) {
        platform::reportWindowError(result.error);
        return false;
    }
    surface_ = std::move(result.window);
    return true;
}

bool Window::open(bool fullScreen) {
    return adopt(platform::openDesktopWindow(width, height, fullScreen));
}

bool Window::openHeadless() {
    return adopt(platform::openHeadlessWindow(width, height));
}

std::vector<uint32_t> Window::takeKeys() {
    std::vector<uint32_t> taken;
    // Swapping leaves keys empty, so each release is returned only once.
    taken.swap(keys);
    return taken;
}
