// The show's song image, compiled at build time from music/song/show.song by
// tarsk-songc and linked into the program; nothing is read from disk.
#pragma once

#include <cstdint>
#include <span>

namespace music {

std::span<const uint8_t> embeddedSong();

}  // namespace music
