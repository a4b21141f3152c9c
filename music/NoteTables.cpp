#include "music/NoteTables.h"

#include <algorithm>
#include <climits>
#include <set>

namespace music {

void dryRun(SongPlayer& player, int32_t ms) {
    // Events an earlier run captured are not this run's.
    player.takeSyncEvents();
    player.play(ms);
    // Every remaining event goes to the synth at once, unrendered, and every
    // note event is captured with its time.
    while (player.valid() && player.state() == PlayerState::Playing) player.tick();
    player.stop();
}

void NoteTables::build(SongPlayer& player) {
    const std::vector<SyncEvent> events = player.takeSyncEvents();
    // Nothing of an earlier start is kept: a channel without events in this
    // one would still hold that start's times and counts.
    channels_.clear();
    std::set<int32_t> seen;
    std::unordered_map<int32_t, int32_t> lowest;
    std::unordered_map<int32_t, int32_t> highest;
    for (const SyncEvent& event : events) {
        if (seen.insert(event.channel).second) {
            lowest[event.channel] = INT32_MAX;
            highest[event.channel] = INT32_MIN;
        }
        lowest[event.channel] = std::min(lowest[event.channel], event.note);
        highest[event.channel] = std::max(highest[event.channel], event.note);
    }
    for (int32_t channel : seen) {
        ChannelSync sync;
        sync.noteSlots = highest[channel] - lowest[channel] + 1;
        sync.channel = channel;
        sync.lowestNote = lowest[channel];
        const auto slots = static_cast<size_t>(sync.noteSlots);
        sync.lastSeen.assign(slots, 0);
        sync.pendingTimes.assign(slots, {});
        sync.passedCount.assign(slots, 0);
        channels_[channel] = std::move(sync);
    }
    for (const SyncEvent& event : events) {
        ChannelSync& sync = channels_[event.channel];
        sync.pendingTimes[static_cast<size_t>(event.note - sync.lowestNote)].push_back(event.time);
    }
}

void NoteTables::update(int64_t musicNow) {
    for (auto& [channel, sync] : channels_) {
        sync.musicNow = musicNow;
        for (size_t slot = 0; slot < sync.pendingTimes.size(); ++slot) {
            auto& pending = sync.pendingTimes[slot];
            while (!pending.empty() && pending.front() <= musicNow) {
                sync.lastSeen[slot] = musicNow;
                ++sync.passedCount[slot];
                pending.pop_front();
            }
        }
    }
}

}  // namespace music
