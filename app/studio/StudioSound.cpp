/*
 * Holds the song image in a shared pointer, so replacing it leaves the playing soundtrack its old
 * copy. The soundtrack is created on the first playFrom.
 */
#include "app/studio/StudioSound.h"

namespace studio {

StudioSound::StudioSound(std::span<const uint8_t> song, music::Soundtrack::DeviceFactory makeDevice)
    : song_(std::make_shared<const std::vector<uint8_t>>(song.begin(), song.end())),
      makeDevice_(std::move(makeDevice)) {}

StudioSound::~StudioSound() = default;

void StudioSound::playFrom(int64_t showTime) {
    // Created from the image current at the first call. Later calls only hand the current image to
    // playLive.
    if (!soundtrack_) soundtrack_ = std::make_unique<music::Soundtrack>(*song_, makeDevice_);
    soundtrack_->playLive(showTime, song_);
    playing_ = true;
}

void StudioSound::silence() {
    if (soundtrack_) soundtrack_->silenceLive();
    playing_ = false;
}

void StudioSound::replaceSong(std::vector<uint8_t> image) {
    // The playing track keeps the old image alive until it is replaced.
    song_ = std::make_shared<const std::vector<uint8_t>>(std::move(image));
}

void StudioSound::updateSync() {
    // Skipped while silenced or before the first playFrom.
    if (soundtrack_ && playing_) soundtrack_->updateSync();
}

}  // namespace studio
