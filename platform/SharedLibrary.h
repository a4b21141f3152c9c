#pragma once
// A loaded shared library (a .so, or a Windows .dll) and the symbols it
// exports, for programs that load plug-ins. The library stays loaded while
// the owner lives.

#include <string>

namespace platform {

class SharedLibrary {
  public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Loads the library at path. "" or a one-line error naming the file.
    std::string open(const std::string& path);

    // The address of an exported symbol, or null when the library has none.
    void* symbol(const char* name) const;

  private:
    void* handle_ = nullptr;
};

}  // namespace platform
