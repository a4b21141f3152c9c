#include "platform/SharedLibrary.h"

#include <dlfcn.h>

namespace platform {

SharedLibrary::~SharedLibrary() {
    if (handle_ != nullptr) dlclose(handle_);
}

std::string SharedLibrary::open(const std::string& path) {
    // RTLD_LOCAL: the library's symbols stay out of the program's and other plug-ins' way.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        return "cannot load " + path + ": " + (reason != nullptr ? reason : "unknown error");
    }
    return "";
}

void* SharedLibrary::symbol(const char* name) const {
    return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

}  // namespace platform
