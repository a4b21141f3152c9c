#include "app/studio/StudioSound.h"

namespace studio {

StudioSound::StudioSound(std::span<const uint8_t> song, music::Soundtrack::DeviceFactory makeDevice)
    : song_(song.begin(), song.end()), makeDevice_(std::move(makeDevice)) {}

StudioSound::~StudioSound() {
    silence();
}

void StudioSound::playFrom(int64_t showTime) {
    // A whole new soundtrack rather than a restart of the running one: its
    // destructor closes the stream before the player is touched, so the sound
    // thread never sees a player in the middle of a seek.
    silence();
    soundtrack_ = std::make_unique<music::Soundtrack>(song_, makeDevice_);
    music::SongPlayer& player = soundtrack_->player();
    player.setTimeUnitsPerSecond(music::Soundtrack::kTimeUnitsPerSecond);
    player.open(song_, platform::kSampleRate);
    soundtrack_->start(showTime);
}

void StudioSound::silence() {
    soundtrack_.reset();
}

void StudioSound::replaceSong(std::vector<uint8_t> image) {
    // The player reads the image in place: it goes before the image does.
    silence();
    song_ = std::move(image);
}

void StudioSound::updateSync() {
    if (soundtrack_) soundtrack_->updateSync();
}

}  // namespace studio
