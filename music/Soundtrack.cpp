#include "music/Soundtrack.h"

#include <algorithm>

#include "platform/Clock.h"

namespace music {

namespace {
constexpr int64_t kNanosecondsPerMillisecond = 1'000'000;
}  // namespace

Soundtrack::Soundtrack(std::span<const uint8_t> song, DeviceFactory makeDevice)
    : song_(song),
      makeDevice_(std::move(makeDevice)),
      player_(std::make_unique<SongPlayer>()),
      startTime_(platform::steadyNanoseconds()) {}

Soundtrack::~Soundtrack() {
    // The stream goes first: once its thread has ended, nothing calls into
    // the player any more, and it can be stopped and freed safely.
    output_.close();
    delete pending_.exchange(nullptr);
    delete retired_.exchange(nullptr);
    delete playing_;
    if (player_->valid()) {
        if (player_->state() != PlayerState::Off) player_->stop();
        player_->setValid(false);
    }
}

void Soundtrack::startUp() {
    player_->setTimeUnitsPerSecond(kTimeUnitsPerSecond);
    player_->setValid(false);
    player_->open(song_, platform::kSampleRate);
    start(0);
}

void Soundtrack::start(int64_t offset) {
    const auto ms = static_cast<int32_t>(offset / kNanosecondsPerMillisecond);
    // The stream goes first: until its thread has ended it may be inside the
    // player's render, and nothing below may touch the player beside it.
    output_.close();
    player_->stop();
    dryRun(*player_, ms);
    tables_.build(*player_);
    // Restart before the stream opens, so its thread never sees the player
    // (its synth and its step times) half rebuilt.
    player_->play(ms);
    output_.open(&Soundtrack::render, player_.get(), makeDevice_());
    startTime_ = platform::steadyNanoseconds() - offset;
}

void Soundtrack::render(void* context, float* buffer, uint32_t frames) {
    static_cast<SongPlayer*>(context)->render(buffer, frames);
}

void Soundtrack::playLive(int64_t offset, std::shared_ptr<const std::vector<uint8_t>> image) {
    const auto ms = static_cast<int32_t>(offset / kNanosecondsPerMillisecond);
    auto track = std::make_unique<Track>();
    track->image = std::move(image);
    track->player = std::make_unique<SongPlayer>();
    SongPlayer& player = *track->player;
    player.setTimeUnitsPerSecond(kTimeUnitsPerSecond);
    player.open(*track->image, platform::kSampleRate);
    // As start does, on a player the stream thread does not know yet.
    dryRun(player, ms);
    tables_.build(player);
    player.play(ms);
    livePlayer_ = &player;
    handOver(std::move(track));
    startTime_ = platform::steadyNanoseconds() - offset;
}

void Soundtrack::silenceLive() {
    livePlayer_ = nullptr;
    handOver(std::make_unique<Track>());
}

void Soundtrack::handOver(std::unique_ptr<Track> track) {
    if (!live_) {
        // The show's own stream (start) gives way to the live one, once.
        output_.close();
        player_->stop();
        live_ = true;
        output_.open(&Soundtrack::renderLive, this, makeDevice_());
    }
    freeRetired();
    // A track handed over before and not taken yet was never played.
    delete pending_.exchange(track.release(), std::memory_order_acq_rel);
    output_.refillFromNow();
}

void Soundtrack::freeRetired() {
    Track* done = retired_.exchange(nullptr, std::memory_order_acq_rel);
    if (!done) return;
    delete done;
    // The stream thread takes a track only once the last one came back: one
    // may be waiting for its refill.
    if (pending_.load(std::memory_order_acquire)) output_.refillFromNow();
}

void Soundtrack::renderLive(void* context, float* buffer, uint32_t frames) {
    auto& self = *static_cast<Soundtrack*>(context);
    // A new track starts with a refill, so it is heard from the ring's next
    // stretch on; the one it replaces goes back once the last went.
    if (self.output_.refilling() && self.retired_.load(std::memory_order_acquire) == nullptr) {
        Track* incoming = self.pending_.exchange(nullptr, std::memory_order_acq_rel);
        if (incoming) {
            self.retired_.store(self.playing_, std::memory_order_release);
            self.playing_ = incoming;
        }
    }
    if (self.playing_ && self.playing_->player) {
        self.playing_->player->render(buffer, frames);
    } else {
        std::fill(buffer, buffer + size_t{frames} * 2, 0.0f);
    }
}

void Soundtrack::updateSync() {
    updateSync(platform::steadyNanoseconds());
}

void Soundtrack::updateSync(int64_t now) {
    if (live_) freeRetired();
    tables_.update(now - startTime_);
}

}  // namespace music
