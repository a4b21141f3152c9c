/*
 * Turns a compiled song image into a beat grid. A parsed image gives its tempo map up to its last
 * tick; an image that fails to parse gives the default grid.
 */
#include "app/studio/SongTempo.h"

#include "song/SongImage.h"
#include "song/TempoMap.h"

namespace studio {

StudioBeatGrid beatGridFromSong(std::span<const uint8_t> image, int64_t minimumLength) {
    song::SongLayout layout;
    song::SongParseError error;
    if (!song::parseSongImage(image, layout, error)) return StudioBeatGrid();
    return StudioBeatGrid(song::tempoMapOf(layout), layout.lastTick, minimumLength);
}

}  // namespace studio
