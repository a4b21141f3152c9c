#include "app/studio/SongTempo.h"

#include "music/SongImage.h"
#include "music/TempoMap.h"

namespace studio {

TempoMap tempoMapFromSong(std::span<const uint8_t> image, int64_t minimumLength) {
    music::SongLayout layout;
    music::SongParseError error;
    if (!music::parseSongImage(image, layout, error)) return TempoMap();
    return TempoMap(music::tempoMapOf(layout), layout.lastTick, minimumLength);
}

}  // namespace studio
