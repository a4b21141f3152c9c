/*
 * Checks the soundtrack that plays the embedded song into a device the test supplies. A Fixture or
 * a local Soundtrack passes a factory lambda; startUp opens the stream through it, and the lambda
 * keeps the raw device pointer so a test can look at the ring and cursor of a device the
 * soundtrack owns. The tests then read the per-channel ChannelSync tables, pass events with
 * updateSync against the clock, restart with start at an offset, or seek live with playLive and
 * silenceLive. Every threaded wait is bounded by kRunNanoseconds, so a stalled stream thread fails
 * an assertion instead of hanging the run.
 */
#include "music/Soundtrack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "music/EmbeddedSong.h"
#include "music/PcmConversion.h"
#include "music/SoundOutput.h"
#include "platform/Clock.h"
#include "platform/RingSoundDevice.h"
#include "tests/music/ForwardingSoundDevice.h"

namespace {

using music::ChannelSync;
using music::Soundtrack;

// Three seconds of steady-clock time in nanoseconds: the bound on each polling wait and on the
// update loop.
constexpr int64_t kRunNanoseconds = 3'000'000'000;

// A soundtrack over the embedded song whose stream plays into a test device.
struct Fixture {
    // Written by the factory when the soundtrack makes its device and null until then; the
    // soundtrack owns the device, so the pointer is valid only while soundtrack lives.
    platform::TestSoundDevice* device = nullptr;
    std::unique_ptr<Soundtrack> soundtrack;
    Fixture() {
        // The lambda captures this, so the device pointer lands in this Fixture object whenever
        // the soundtrack calls the factory.
        soundtrack = std::make_unique<Soundtrack>(music::embeddedSong(), [this] {
            auto owned = std::make_unique<platform::TestSoundDevice>();
            device = owned.get();
            return owned;
        });
        // Runs the factory, so tests that read device find it set.
        soundtrack->startUp();
    }
};

// Sums the pending times over every note slot of one channel; before any update this is the
// channel's whole event count.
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
            // Each slot's pending times must ascend, since the test below takes the front as the
            // first event to pass.
            EXPECT_TRUE(std::is_sorted(pending.begin(), pending.end()));
        }
    }
    const ChannelSync& four = channels.at(4);
    // Channel 4 has 13 slots, but only the first and the last carry events.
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
        // The update's time minus startTime is -1 ns here, and musicNow reports that value.
        EXPECT_EQ(sync.musicNow, -1);
        for (int32_t count : sync.passedCount) EXPECT_EQ(count, 0);
    }

    const ChannelSync& eleven = s.channels().at(11);
    // The earliest pending time of channel 11's single slot, relative to startTime; an update at
    // exactly that time passes it.
    const int64_t first = eleven.pendingTimes[0].front();
    s.updateSync(start + first);
    EXPECT_EQ(eleven.passedCount[0], 1);
    EXPECT_EQ(eleven.lastSeen[0], first) << "the update's time";

    const int64_t late = int64_t{1000} * 1'000'000'000;  // long after the song
    s.updateSync(start + late);
    EXPECT_EQ(eleven.passedCount[0], 361) << "note-ons and note-offs both count";
    EXPECT_EQ(eleven.lastSeen[0], late);
    // Once every event has passed, the slot's pending list is empty.
    EXPECT_TRUE(eleven.pendingTimes[0].empty());
}

TEST(SoundtrackTest, StreamPlaysTheSongFromTheStart) {
    Fixture f;
    // Fixture's startUp has already called the factory, so the device exists and is playing.
    ASSERT_NE(f.device, nullptr);
    EXPECT_TRUE(f.device->playing);
    EXPECT_EQ(f.soundtrack->player().state(), music::PlayerState::Playing);
    EXPECT_TRUE(f.soundtrack->player().valid());
}

TEST(SoundtrackTest, BadSongPlaysSilenceWithEmptyTables) {
    // Sixteen 0xFF bytes do not parse as a song, yet the soundtrack still opens a stream and plays
    // silence.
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
    // The no-argument update must simply run with no tables to advance.
    s.updateSync();
}

TEST(SoundtrackTest, RestartKeepsNothingOfTheTablesBefore) {
    // A restart whose run captures no events (the player has gone invalid)
    // must not leave the earlier start's tables: their times, against the
    // new start's clock, would all pass at the first update.
    Fixture f;
    Soundtrack& s = *f.soundtrack;
    // Ten seconds in, so the first start's tables already hold passed events.
    s.updateSync(s.startTime() + int64_t{10} * 1'000'000'000);
    ASSERT_EQ(s.channels().size(), 3u);
    // An invalid player captures no events in the restart's run.
    s.player().setValid(false);
    s.start(int64_t{100} * 1'000'000'000);
    EXPECT_TRUE(s.channels().empty());
}

// The null device, counting the stretches the stream thread wrote.
class CountingDevice final : public music::test::ForwardingSoundDevice {
  public:
    // Counts each lock, that is each stretch the stream thread asks to write, into the test's
    // counter.
    explicit CountingDevice(std::atomic<int>& writes) : writes_(writes) {}
    platform::SoundStatus lock(uint32_t offset, uint32_t bytes,
                               platform::LockedRegions& regions) override {
        ++writes_;
        return ForwardingSoundDevice::lock(offset, bytes, regions);
    }

  private:
    // A reference, so the counter must outlive the soundtrack that owns this device.
    std::atomic<int>& writes_;
};

TEST(SoundtrackTest, RestartAtAnOffsetRebuildsTheTablesAndShiftsTheClock) {
    // The cursor moves with the clock, so the stream thread is rendering the
    // song when the main thread restarts it (ThreadSanitizer sees any overlap).
    std::atomic<int> writes{0};
    Soundtrack soundtrack(music::embeddedSong(),
                          [&writes] { return std::make_unique<CountingDevice>(writes); });
    soundtrack.startUp();
    const int64_t offset = int64_t{100} * 1'000'000'000;
    for (int restart = 0; restart < 2; ++restart) {
        // Each round waits until the thread has locked at least three more stretches, or the
        // deadline passes, so the restart lands while it is filling.
        const int64_t deadline = platform::steadyNanoseconds() + kRunNanoseconds;
        const int before = writes.load();
        while (writes.load() < before + 3 && platform::steadyNanoseconds() < deadline) {
            platform::sleepMilliseconds(5);
        }
        ASSERT_GE(writes.load(), before + 3) << "the stream thread is filling";
        // Restarts 100 s into the song; doing it twice makes the second restart replace the tables
        // the first one built.
        soundtrack.start(offset);
    }
    // Taken right after the second restart: the clock is shifted back by the offset, so musicNow
    // is at least 100 s and well under 105 s.
    const int64_t musicNow = platform::steadyNanoseconds() - soundtrack.startTime();
    EXPECT_GE(musicNow, offset);
    EXPECT_LT(musicNow, offset + int64_t{5} * 1'000'000'000);
    const auto& channels = soundtrack.channels();
    ASSERT_EQ(channels.size(), 3u);
    // The rebuilt tables again hold channel 11's full 361 events.
    EXPECT_EQ(totalEvents(channels.at(11)), 361);
    EXPECT_EQ(soundtrack.player().state(), music::PlayerState::Playing);
}

TEST(SoundtrackTest, PlaysOnTheNullDeviceWhileTheMainThreadUpdates) {
    // The live arrangement: the stream thread renders the song while the main
    // thread advances the tables every frame, then shuts everything down.
    std::atomic<int> writes{0};
    auto soundtrack = std::make_unique<Soundtrack>(
        music::embeddedSong(), [&writes] { return std::make_unique<CountingDevice>(writes); });
    soundtrack->startUp();
    const int64_t end = platform::steadyNanoseconds() + kRunNanoseconds;
    while (platform::steadyNanoseconds() < end) {
        // About one update per 16 ms frame for three seconds while the stream thread renders.
        soundtrack->updateSync();
        platform::sleepMilliseconds(16);
    }
    int32_t passed = 0;
    for (const auto& [channel, sync] : soundtrack->channels()) {
        for (int32_t count : sync.passedCount) passed += count;
    }
    EXPECT_GT(passed, 0) << "the song's first notes fall in the first seconds";
    soundtrack.reset();
    EXPECT_GT(writes.load(), 2) << "the stream thread filled the ring (one lock is the clearing)";
}

// The 16-bit bytes a fresh player renders from ms on, as the stream writes them.
std::vector<uint8_t> offlineBytes(std::span<const uint8_t> image, int32_t ms, uint32_t frames) {
    // A fresh player per call, so nothing from the live stream or an earlier seek carries over; it
    // uses the soundtrack's time units so it renders as the stream's player does.
    auto player = std::make_unique<music::SongPlayer>();
    player->setTimeUnitsPerSecond(Soundtrack::kTimeUnitsPerSecond);
    EXPECT_TRUE(player->open(image, platform::kSampleRate));
    player->play(ms);
    // Two samples per frame; the float render goes to 16-bit and then to bytes in the same two
    // steps the stream uses.
    std::vector<float> samples(size_t{frames} * 2);
    player->render(samples.data(), frames);
    std::vector<int16_t> pcm(samples.size());
    music::convertToPcm16(samples.data(), pcm.data(), pcm.size());
    std::vector<uint8_t> bytes(pcm.size() * 2);
    music::pcm16Bytes(pcm.data(), pcm.size(), bytes.data());
    return bytes;
}

// Polls every millisecond until the output has counted at least count refills; returns false once
// kRunNanoseconds pass first.
bool waitForRefills(const Soundtrack& soundtrack, uint32_t count) {
    const int64_t deadline = platform::steadyNanoseconds() + kRunNanoseconds;
    while (soundtrack.output().refills() < count) {
        if (platform::steadyNanoseconds() > deadline) return false;
        platform::sleepMilliseconds(1);
    }
    return true;
}

TEST(SoundtrackTest, LiveSeeksRefillTheRingFromTheNewPositionWithoutReopening) {
    using music::SoundOutput;
    const std::span<const uint8_t> embedded = music::embeddedSong();
    // Shared so that playLive can hold on to the image; the constructor reads the same bytes.
    auto image = std::make_shared<const std::vector<uint8_t>>(embedded.begin(), embedded.end());
    // Counts factory calls, so the test can require one device for every seek and the pause.
    int devicesMade = 0;
    platform::TestSoundDevice* device = nullptr;
    Soundtrack soundtrack(*image, [&] {
        ++devicesMade;
        auto owned = std::make_unique<platform::TestSoundDevice>();
        device = owned.get();
        return owned;
    });
    soundtrack.playLive(0, image);
    // The first refill comes from playLive(0).
    ASSERT_TRUE(waitForRefills(soundtrack, 1));
    ASSERT_NE(device, nullptr);

    // Seeks with the play cursor anywhere in the ring and in a fill period
    // (the thread fills what the cursor freed whenever it wakes).
    constexpr uint32_t kRefillBytes = SoundOutput::kRingBytes - SoundOutput::kRefillGuardBytes;
    const struct {
        uint32_t cursor;
        int32_t ms;
    } seeks[] = {{4000, 30000}, {32768, 95500}, {65500, 2000}, {12, 150000}, {50000, 60000}};
    uint32_t refills = 1;
    for (const auto& seek : seeks) {
        device->cursor = seek.cursor;
        // Sleeps 0 to 22 ms (cursor mod 23), so each seek arrives at a different point in the fill
        // period.
        platform::sleepMilliseconds(seek.cursor % 23);
        soundtrack.playLive(int64_t{seek.ms} * 1'000'000, image);
        // refills rises by one per seek, and the wait requires the output's count to reach it.
        ASSERT_TRUE(waitForRefills(soundtrack, ++refills)) << seek.ms;
        const std::vector<uint8_t> expected =
            offlineBytes(*image, seek.ms, kRefillBytes / SoundOutput::kBytesPerFrame);
        // The refill begins at the cursor rounded down to a multiple of kBlockAlignBytes, plus
        // kRefillGuardBytes, wrapped into the ring.
        const uint32_t start =
            (seek.cursor / SoundOutput::kBlockAlignBytes * SoundOutput::kBlockAlignBytes +
             SoundOutput::kRefillGuardBytes) %
            SoundOutput::kRingBytes;
        std::vector<uint8_t> written(kRefillBytes);
        // Copies with wraparound, so a refill that crosses the ring's end compares as one run.
        for (uint32_t i = 0; i < kRefillBytes; ++i) {
            written[i] = device->ring()[(start + i) % SoundOutput::kRingBytes];
        }
        // The refill must equal, byte for byte, what a fresh player renders from the seek's
        // position.
        EXPECT_EQ(written, expected) << "seek to " << seek.ms << " ms, cursor " << seek.cursor;
    }

    // A pause plays silence from the same refill on.
    device->cursor = 20000;
    // The check below starts at 20000 plus the guard without rounding, so it takes 20000 to be a
    // multiple of kBlockAlignBytes.
    soundtrack.silenceLive();
    ASSERT_TRUE(waitForRefills(soundtrack, ++refills));
    uint32_t loud = 0;
    for (uint32_t i = 0; i < kRefillBytes; ++i) {
        loud += device->ring()[(20000 + SoundOutput::kRefillGuardBytes + i) %
                               SoundOutput::kRingBytes] != 0;
    }
    EXPECT_EQ(loud, 0u);
    // A single factory call across all the seeks and the pause shows the ring was refilled, not
    // reopened.
    EXPECT_EQ(devicesMade, 1) << "the stream stayed open";
    EXPECT_TRUE(device->playing);
}

}  // namespace
