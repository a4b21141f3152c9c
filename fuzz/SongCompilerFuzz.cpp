// libFuzzer target: the song compiler. Every input is compiled as a song
// source. It must end with an image or a one-line "file:line: what" error;
// an image must pass the player's own check, and every bar.beat the tempo map
// gives for a tick must give that tick back. Repeats are capped per line, so
// an input's time and memory stay bounded by its length (scripts/fuzz keeps
// inputs to 1024 bytes). Build and run with scripts/fuzz (see fuzz/README.md).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "song/SongCompile.h"
#include "song/SongImage.h"
#include "song/TempoMap.h"

namespace {

constexpr uint64_t kTicksChecked = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    song::SongSource song;
    std::vector<uint8_t> image;
    std::string error;
    if (!song::compileSong(text, "fuzz.song", song, image, error)) {
        if (error.rfind("fuzz.song:", 0) != 0 || error.find('\n') != std::string::npos) {
            __builtin_trap();  // every error names the file, on one line
        }
        return 0;
    }
    song::SongLayout layout;
    song::SongParseError refusal;
    if (!song::parseSongImage(image, layout, refusal)) __builtin_trap();

    const song::TempoMap map = song::tempoMapOf(layout);
    const uint64_t last = layout.lastTick < kTicksChecked ? layout.lastTick : kTicksChecked;
    for (uint64_t tick = 0; tick <= last; ++tick) {
        uint64_t back = 0;
        if (!map.tickAt(map.positionAt(tick), back) || back != tick) __builtin_trap();
        if (map.tickAtTime(map.nanosecondsAt(tick)) < tick) __builtin_trap();
    }
    return 0;
}
