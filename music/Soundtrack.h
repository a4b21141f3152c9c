#pragma once
// The music as the rest of the show sees it: the song player over the
// embedded song, the sound stream that plays it, and per channel a table of
// when every note event of the song happens, advanced once per frame against
// the clock (what a picture would read to follow the music).
//
// Main thread only, except the render callback, which the stream thread calls.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "music/SongPlayer.h"
#include "music/SoundOutput.h"
#include "platform/SoundDevice.h"

namespace music {

// When the note events of one channel happen, slot by slot (slot i stands for
// note lowestNote + i); note-ons and note-offs both count.
struct ChannelSync {
    int32_t noteSlots = 0;
    int32_t channel = 0;
    int32_t lowestNote = 0;
    int64_t musicNow = 0;           // music time of the last update (ns)
    std::vector<int64_t> lastSeen;  // musicNow of the update that passed the latest event
    std::vector<std::deque<int64_t>> pendingTimes;  // event times not yet passed, oldest first
    std::vector<int32_t> passedCount;               // events passed so far
};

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

    // Advances the note tables to the clock (once per frame).
    void updateSync();
    void updateSync(int64_t now);

    const std::unordered_map<int32_t, ChannelSync>& channels() const { return channels_; }
    int64_t startTime() const { return startTime_; }
    SongPlayer& player() { return *player_; }

  private:
    static void render(void* context, float* buffer, uint32_t frames);
    void buildSyncTables();

    std::span<const uint8_t> song_;
    DeviceFactory makeDevice_;
    std::unique_ptr<SongPlayer> player_;
    int64_t startTime_;
    std::unordered_map<int32_t, ChannelSync> channels_;
    SoundOutput output_;
};

}  // namespace music
