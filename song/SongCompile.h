#pragma once
// The whole compile of a song source: parse, encode, and the player's own
// check of the image, so a source the player would refuse never compiles.

#include <cstdint>
#include <string>
#include <vector>

#include "song/SongSource.h"

namespace song {

// Compiles text (read from fileName) into image. On failure returns false
// with one line in error: "file:line: what" where the line is known,
// "file: what" otherwise.
bool compileSong(const std::string& text, const std::string& fileName, SongSource& song,
                 std::vector<uint8_t>& image, std::string& error);

}  // namespace song
