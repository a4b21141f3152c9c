#pragma once
// The song source compiled in-process, as tarsk-songc compiles it for the build.

#include <cstdint>
#include <string>
#include <vector>

namespace studio {

struct SongBuild {
    bool ok = false;
    std::vector<uint8_t> image;
    std::string error;  // one line ("file:line: what") when not ok
    std::vector<std::string>
        drift;  // show facts the song no longer keeps (the build refuses these)
};

SongBuild compileSongFile(const std::string& path);
SongBuild compileSongText(const std::string& text, const std::string& fileName);

}  // namespace studio
