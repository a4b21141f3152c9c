// The show's sound as a WebAssembly module for the page's audio worklet: the
// embedded song played from its start by the same song player, block by
// block, and converted to 16-bit samples exactly as the desktop sound stream
// converts them. The worklet calls tarskSoundOpen once, then tarskSoundRender
// for every block it plays.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "music/EmbeddedSong.h"
#include "music/PcmConversion.h"
#include "music/SongPlayer.h"

namespace {

constexpr uint32_t kMaxBlockFrames = 4096;
constexpr uint32_t kChannels = 2;

std::unique_ptr<music::SongPlayer> gPlayer;
float gSamples[kMaxBlockFrames * kChannels];
int16_t gPcm[kMaxBlockFrames * kChannels];

}  // namespace

extern "C" {

// Opens the embedded song at sampleRate and starts it; 0 when it does not parse.
int tarskSoundOpen(uint32_t sampleRate) {
    gPlayer = std::make_unique<music::SongPlayer>();
    if (!gPlayer->open(music::embeddedSong(), sampleRate)) return 0;
    gPlayer->play(0);
    return 1;
}

// The next frames (at most 4096) as interleaved 16-bit stereo; the block is
// valid until the next call.
const int16_t* tarskSoundRender(uint32_t frames) {
    frames = std::min(frames, kMaxBlockFrames);
    if (!gPlayer) {
        std::fill_n(gPcm, frames * kChannels, int16_t{0});
        return gPcm;
    }
    gPlayer->render(gSamples, frames);
    music::convertToPcm16(gSamples, gPcm, size_t{frames} * kChannels);
    return gPcm;
}

}  // extern "C"
