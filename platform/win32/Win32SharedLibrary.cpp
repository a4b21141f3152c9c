#include <windows.h>

#include <cstdint>

#include "platform/SharedLibrary.h"
#include "platform/win32/Win32Text.h"

namespace platform {

SharedLibrary::~SharedLibrary() {
    if (handle_ != nullptr) FreeLibrary(static_cast<HMODULE>(handle_));
}

std::string SharedLibrary::open(const std::string& path) {
    // The altered search path finds DLLs the library needs beside it, not beside the program.
    handle_ = LoadLibraryExW(widen(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (handle_ == nullptr) {
        return "cannot load " + path + " (Windows error " + std::to_string(GetLastError()) + ")";
    }
    return "";
}

void* SharedLibrary::symbol(const char* name) const {
    if (handle_ == nullptr) return nullptr;
    // An exported function's address as data, the way dlsym hands it out.
    const FARPROC address = GetProcAddress(static_cast<HMODULE>(handle_), name);
    return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(address));
}

}  // namespace platform
