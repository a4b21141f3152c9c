#include "app/studio/SongTempo.h"

#include <vector>

#include "music/SongImage.h"

namespace studio {

TempoMap tempoMapFromSong(std::span<const uint8_t> image, int64_t minimumLength) {
    music::SongLayout layout;
    music::SongParseError error;
    if (!music::parseSongImage(image, layout, error)) return TempoMap();
    std::vector<TempoChange> changes;
    uint32_t tick = 0;
    for (uint32_t i = 0; i < layout.globalCount; ++i) {
        const music::GlobalRecord record =
            music::globalRecord(layout.globalRecords, layout.globalCount, i);
        tick += record.delta;
        changes.push_back({tick, record.microsecondsPerBeat, record.numerator, record.denominator});
    }
    return TempoMap(layout.ticksPerBeat, layout.lastTick, changes, minimumLength);
}

}  // namespace studio
