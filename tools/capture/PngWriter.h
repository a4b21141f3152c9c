#pragma once
// Writes 8-bit RGB pictures as PNG files.

#include <cstdint>
#include <string>
#include <vector>

namespace capture {

// rgb: width × height × 3 bytes, top row first. Writes to a temporary name and
// renames, so a failed write leaves no partial file. Returns "" or the error.
std::string writePng(const std::string& path, int width, int height,
                     const std::vector<uint8_t>& rgb);

}  // namespace capture
