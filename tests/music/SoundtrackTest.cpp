#include "music/Soundtrack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "music/EmbeddedSong.h"
#include "platform/Clock.h"
#include "platform/RingSoundDevice.h"

namespace {

using music::ChannelSync;
using music::Soundtrack;

// A soundtrack over the embedded song whose stream plays into a test device.
struct Fixture {
    platform::TestSoundDevice* device = nullptr;
    std::unique_ptr<Soundtrack> soundtrack;
    Fixture() {
        soundtrack = std::make_unique<Soundtrack>(music::embeddedSong(), [this] {
            auto owned = std::make_unique<platform::TestSoundDevice>();
            device = owned.get();
            return owned;
        });
        soundtrack->startUp();
    }
};

int32_t totalEvents(const ChannelSync& sync) {
    int32_t total = 0;
    for (const auto& pending : sync.pendingTimes) total += static_cast<int32_t>(pending.size());
    return total;
}

TEST(SoundtrackTest, EmbeddedSongGivesThreeChannelTables) {
    Fixture f;
    const auto& channels = f.soundtrack->channels();
    ASSERT_EQ(channels.size(), 3u);
    const struct {
        int32_t channel, lowest, slots, events;
    } expected[] = {{0, 36, 1, 23}, {4, 48, 13, 74}, {11, 60, 1, 361}};
    for (const auto& e : expected) {
        const ChannelSync& sync = channels.at(e.channel);
        EXPECT_EQ(sync.lowestNote, e.lowest) << e.channel;
        EXPECT_EQ(sync.noteSlots, e.slots) << e.channel;
        EXPECT_EQ(totalEvents(sync), e.events) << e.channel;
        for (const auto& pending : sync.pendingTimes) {
            EXPECT_TRUE(std::is_sorted(pending.begin(), pending.end()));
        }
    }
    const ChannelSync& four = channels.at(4);
    for (int32_t slot = 1; slot < 12; ++slot) EXPECT_TRUE(four.pendingTimes[slot].empty()) << slot;
    EXPECT_FALSE(four.pendingTimes[0].empty());
    EXPECT_FALSE(four.pendingTimes[12].empty());
}

TEST(SoundtrackTest, UpdatesPassEventsAgainstTheClock) {
    Fixture f;
    Soundtrack& s = *f.soundtrack;
    const int64_t start = s.startTime();

    s.updateSync(start - 1);  // before the music starts: nothing passes
    for (const auto& [channel, sync] : s.channels()) {
        EXPECT_EQ(sync.musicNow, -1);
        for (int32_t count : sync.passedCount) EXPECT_EQ(count, 0);
    }

    const ChannelSync& eleven = s.channels().at(11);
    const int64_t first = eleven.pendingTimes[0].front();
    s.updateSync(start + first);
    EXPECT_EQ(eleven.passedCount[0], 1);
    EXPECT_EQ(eleven.lastSeen[0], first) << "the update's time";

    const int64_t late = int64_t{1000} * 1'000'000'000;  // long after the song
    s.updateSync(start + late);
    EXPECT_EQ(eleven.passedCount[0], 361) << "note-ons and note-offs both count";
    EXPECT_EQ(eleven.lastSeen[0], late);
    EXPECT_TRUE(eleven.pendingTimes[0].empty());
}

TEST(SoundtrackTest, StreamPlaysTheSongFromTheStart) {
    Fixture f;
    ASSERT_NE(f.device, nullptr);
    EXPECT_TRUE(f.device->playing);
    EXPECT_EQ(f.soundtrack->player().state(), music::PlayerState::Playing);
    EXPECT_TRUE(f.soundtrack->player().valid());
}

TEST(SoundtrackTest, BadSongPlaysSilenceWithEmptyTables) {
    const std::vector<uint8_t> junk(16, 0xFF);
    platform::TestSoundDevice* device = nullptr;
    Soundtrack s(junk, [&device] {
        auto owned = std::make_unique<platform::TestSoundDevice>();
        device = owned.get();
        return owned;
    });
    s.startUp();
    EXPECT_TRUE(s.channels().empty());
    EXPECT_FALSE(s.player().valid());
    ASSERT_NE(device, nullptr) << "the stream opens all the same";
    s.updateSync();
}

TEST(SoundtrackTest, RestartAtAnOffsetRebuildsTheTablesAndShiftsTheClock) {
    Fixture f;
    const int64_t offset = int64_t{100} * 1'000'000'000;
    f.soundtrack->start(offset);
    const int64_t musicNow = platform::steadyNanoseconds() - f.soundtrack->startTime();
    EXPECT_GE(musicNow, offset);
    EXPECT_LT(musicNow, offset + int64_t{5} * 1'000'000'000);
    const auto& channels = f.soundtrack->channels();
    ASSERT_EQ(channels.size(), 3u);
    EXPECT_EQ(totalEvents(channels.at(11)), 361);
    EXPECT_EQ(f.soundtrack->player().state(), music::PlayerState::Playing);
}

}  // namespace
