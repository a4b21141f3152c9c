#include <SDL.h>
#include <dlfcn.h>

#include <cstdlib>

#include "platform/GlWindow.h"

namespace platform {

bool hasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

void showErrorBox(const char* text) {
    // Fails quietly where no video subsystem can come up; the caller has
    // already written the text to stderr.
    if (hasDisplay()) SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", text, nullptr);
}

GlProc glLibrarySymbol(const char* name) {
    // Loaded once and kept for the life of the process, like the GL library itself.
    static void* library = [] {
        void* handle = dlopen("libOpenGL.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle) handle = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
        return handle;
    }();
    if (!library) return nullptr;
    return reinterpret_cast<GlProc>(dlsym(library, name));
}

}  // namespace platform
