// Between song images and the song as the compiler holds it: the events and
// tempo records read back from an image, a song file (text or image) as an
// image, and an image whose patches, globals and speech come from another.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "song/SongSource.h"

namespace song {

// The header, tempo records and event lists of an image (patches, globals and
// speech are left as they were). false with a one-line reason when the image
// does not parse.
bool readSongEvents(std::span<const uint8_t> image, SongSource& song, std::string& error);

// A song file's bytes, song source text or a compiled image, as an image
// (text is compiled without the show's checks). false with a one-line reason.
bool songImageFromFile(const std::vector<uint8_t>& bytes, const std::string& fileName,
                       std::vector<uint8_t>& image, std::string& error);

// The header, tempo records and channels of events followed by the globals,
// patch map and speech sections of bank.
bool replaceBank(std::span<const uint8_t> events, std::span<const uint8_t> bank,
                 std::vector<uint8_t>& image, std::string& error);

}  // namespace song
