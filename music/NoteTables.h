#pragma once
// Per channel, when every note event of the song happens: built from a dry
// run of the song player, advanced once per frame against the music's clock
// (what a picture would read to follow the music). The native soundtrack and
// the web page keep the same tables.

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

#include "music/SongPlayer.h"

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

class NoteTables {
  public:
    // Takes the events the player captured in its dry run; nothing of an
    // earlier build is kept.
    void build(SongPlayer& player);
    // Passes every event at or before musicNow (nanoseconds of music time).
    void update(int64_t musicNow);

    const std::unordered_map<int32_t, ChannelSync>& channels() const { return channels_; }

  private:
    std::unordered_map<int32_t, ChannelSync> channels_;
};

// Plays the player from ms to the song's end without rendering, capturing
// every note event, and leaves it stopped: the dry run the tables are built from.
void dryRun(SongPlayer& player, int32_t ms);

}  // namespace music
