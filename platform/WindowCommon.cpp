#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

#include "platform/GlWindow.h"

namespace platform {

const char* windowErrorMessage(WindowError error) {
    switch (error) {
        case WindowError::None:
            return "";
        case WindowError::RegisterClass:
            return "RegisterClass() failed:  Cannot register window class.";
        case WindowError::CreateWindow:
            return "CreateWindow() failed:  Cannot create a window.";
        case WindowError::ChoosePixelFormat:
            return "ChoosePixelFormat() failed:  Cannot find a suitable pixel format.";
        case WindowError::SetPixelFormat:
            return "SetPixelFormat() failed:  Cannot set format specified.";
    }
    return "";
}

bool hasDisplay() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

void reportWindowError(WindowError error) {
    const char* text = windowErrorMessage(error);
    std::fprintf(stderr, "%s\n", text);
    if (hasDisplay()) {
        // Fails quietly where no video subsystem can come up; stderr has it.
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Error", text, nullptr);
    }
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
