#pragma once
// The music as the rest of the show sees it: the song player over the
// embedded song, the sound stream that plays it, and per channel a table of
// when every note event of the song happens, advanced once per frame against
// the clock (what a picture would read to follow the music).
//
// Main thread only, except the render callback, which the stream thread calls.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "music/NoteTables.h"
#include "music/SongPlayer.h"
#include "music/SoundOutput.h"
#include "platform/SoundDevice.h"

namespace music {

class Soundtrack {
  public:
    static constexpr uint32_t kTimeUnitsPerSecond = 1000;

    using DeviceFactory = std::function<std::unique_ptr<platform::SoundDevice>()>;

    // song must outlive the soundtrack. Every start opens the stream on a
    // device from makeDevice (the desktop's, or the null device without one).
    explicit Soundtrack(std::span<const uint8_t> song,
                        DeviceFactory makeDevice = platform::openDefaultSoundDevice);
    ~Soundtrack();
    Soundtrack(const Soundtrack&) = delete;
    Soundtrack& operator=(const Soundtrack&) = delete;

    // Parses the song and starts it from the beginning. A song that does not
    // parse plays silence with empty tables.
    void startUp();

    // (Re)starts the music at offset nanoseconds: a dry run of the rest of the
    // song builds the note tables, then the stream opens and plays.
    void start(int64_t offset);

    // Live playing, for the studio: the stream opens once (at the first
    // call) and stays open. playLive moves the music to offset in image,
    // which the soundtrack keeps alive as long as it plays it: a fresh player
    // is seeked and its note tables built on the calling thread, then handed
    // to the stream thread, which takes it at a refill of the ring, so it is
    // heard within the refill guard. silenceLive plays silence the same way.
    // Neither waits for the stream thread.
    void playLive(int64_t offset, std::shared_ptr<const std::vector<uint8_t>> image);
    void silenceLive();
    // The stream the live calls play through.
    const SoundOutput& output() const { return output_; }

    // Advances the note tables to the clock (once per frame).
    void updateSync();
    void updateSync(int64_t now);

    const std::unordered_map<int32_t, ChannelSync>& channels() const { return tables_.channels(); }
    int64_t startTime() const { return startTime_; }
    // The show's player; while live, the one handed over last.
    SongPlayer& player() { return livePlayer_ ? *livePlayer_ : *player_; }

  private:
    // A player over its image, as the stream thread plays it live; no
    // player: silence.
    struct Track {
        std::shared_ptr<const std::vector<uint8_t>> image;
        std::unique_ptr<SongPlayer> player;
    };

    static void render(void* context, float* buffer, uint32_t frames);
    static void renderLive(void* context, float* buffer, uint32_t frames);
    void handOver(std::unique_ptr<Track> track);
    void freeRetired();

    std::span<const uint8_t> song_;
    DeviceFactory makeDevice_;
    std::unique_ptr<SongPlayer> player_;
    // Live tracks: handed over through pending_, played as playing_ (the
    // stream thread's), given back through retired_ for this thread to free.
    std::atomic<Track*> pending_{nullptr};
    std::atomic<Track*> retired_{nullptr};
    Track* playing_ = nullptr;
    SongPlayer* livePlayer_ = nullptr;  // the player of the last track handed over
    bool live_ = false;
    int64_t startTime_;
    NoteTables tables_;
    SoundOutput output_;
};

}  // namespace music
