// The facts the show's song must keep, whatever is composed within them:
// image size, tempo, which channels play which notes and how many records
// each list has, the global echo and cuts, the patch map's layout and the
// speech text. The visuals and the sound stream are built around them, so the
// compiler refuses a song that drifts from any of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "song/SongSource.h"

namespace song {

// Checks an encoded song (its lists already sorted by writeSongImage).
// Returns every fact that does not hold, one line each; empty when all hold.
std::vector<std::string> checkShowFacts(const SongSource& song, const std::vector<uint8_t>& image);

}  // namespace song
