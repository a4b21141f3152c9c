// libFuzzer target: the song parser and the sequencer on arbitrary images.
// Every input is opened as a song; a valid one builds its step table, plays
// from the start and from a seek point, renders a little through the synth
// and runs the rest of the song without rendering, as the soundtrack's dry
// run does. Build and run with scripts/fuzz (see fuzz/README.md).
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "music/SongPlayer.h"
#include "platform/SoundDevice.h"

namespace {

constexpr uint32_t kRate = platform::kSampleRate;
// Render call sizes: single frames, a tick's worth, part of a control frame
// and a stream fill, so events land inside and across the synth's frames.
constexpr uint32_t kRenderCalls[] = {1, 127, 300, 1024};
constexpr uint32_t kSeekFrames = 256;

music::SongPlayer& player() {
    // Megabytes large: made once and reopened for every input.
    static auto* instance = new music::SongPlayer();
    return *instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    music::SongPlayer& song = player();
    static std::vector<float> buffer(2 * 1024);
    if (!song.open(std::span<const uint8_t>(data, size), kRate)) {
        song.render(buffer.data(), 16);  // an invalid player writes silence
        return 0;
    }
    song.calcPositions();

    song.play(0);
    for (const uint32_t frames : kRenderCalls) song.render(buffer.data(), frames);

    // Seek somewhere the input chooses, then listen a little.
    const int32_t seek = size > 0 ? static_cast<int32_t>(data[size - 1]) * 100 : 0;
    song.play(seek);
    song.render(buffer.data(), kSeekFrames);

    // The rest of the song without rendering.
    while (song.state() == music::PlayerState::Playing) song.tick();
    song.takeSyncEvents();
    song.render(buffer.data(), kSeekFrames);  // stopped: the synth rings on
    song.stop();
    return 0;
}
