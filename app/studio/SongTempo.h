#pragma once
// The tempo map of a song image: its tempo and signature records on the clock.

#include <cstdint>
#include <span>

#include "app/studio/StudioBeatGrid.h"

namespace studio {

// The map covers the song and at least minimumLength nanoseconds; an image
// that does not parse gives the default map.
StudioBeatGrid beatGridFromSong(std::span<const uint8_t> image, int64_t minimumLength);

}  // namespace studio
