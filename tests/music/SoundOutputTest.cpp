#include "music/SoundOutput.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "music/PcmConversion.h"
#include "platform/RingSoundDevice.h"

namespace {

using music::SoundOutput;
using platform::TestSoundDevice;

// Renders a ramp: sample k of the whole stream is (k % 1000) / 2000.
struct RampSource {
    std::vector<uint32_t> calls;
    uint32_t next = 0;
    static void render(void* self, float* buffer, uint32_t frames) {
        auto* source = static_cast<RampSource*>(self);
        source->calls.push_back(frames);
        for (uint32_t i = 0; i < frames * 2; ++i) {
            buffer[i] = static_cast<float>(source->next++ % 1000) / 2000.0f;
        }
    }
};

int16_t pcm(float sample) {
    int16_t value = 0;
    music::convertToPcm16(&sample, &value, 1);
    return value;
}

int16_t sampleAt(const TestSoundDevice& device, uint32_t byteOffset) {
    int16_t value;
    std::memcpy(&value, device.ring().data() + byteOffset, sizeof(value));
    return value;
}

// The clock the streams below measure lost time with, moved by hand.
std::atomic<int64_t> testNow{0};
int64_t testClock() {
    return testNow.load();
}

struct Stream {
    RampSource source;
    SoundOutput output;
    TestSoundDevice* device = nullptr;
    Stream() {
        testNow = 0;
        output.setClock(&testClock);
        auto owned = std::make_unique<TestSoundDevice>();
        device = owned.get();
        EXPECT_TRUE(output.open(&RampSource::render, &source, std::move(owned), false));
    }
    uint64_t renderedFrames() const {
        uint64_t frames = 0;
        for (uint32_t n : source.calls) frames += n;
        return frames;
    }
};

TEST(SoundOutputTest, WritesScaledRoundedClippedLittleEndianSamples) {
    struct Constant {
        float value;
        static void render(void* self, float* buffer, uint32_t frames) {
            for (uint32_t i = 0; i < frames * 2; ++i)
                buffer[i] = static_cast<Constant*>(self)->value;
        }
    };
    const struct {
        float in;
        int16_t out;
    } cases[] = {{1.0f, 32600},   {-1.0f, -32600},      {0.5f, 16384},       {2.0f, 32600},
                 {-9.0f, -32600}, {1.5f / 32768.0f, 2}, {0.5f / 32768.0f, 0}};  // ties go to even
    for (const auto& c : cases) {
        Constant source{c.in};
        SoundOutput output;
        auto owned = std::make_unique<TestSoundDevice>();
        TestSoundDevice* device = owned.get();
        ASSERT_TRUE(output.open(&Constant::render, &source, std::move(owned), false));
        device->cursor = 32;
        output.fillOnce();
        EXPECT_EQ(sampleAt(*device, 0), c.out) << c.in;
        EXPECT_EQ(device->ring()[0], static_cast<uint8_t>(static_cast<uint16_t>(c.out) & 0xFF));
        EXPECT_EQ(device->ring()[1], static_cast<uint8_t>(static_cast<uint16_t>(c.out) >> 8));
    }
}

TEST(SoundOutputTest, OpenClearsTheRingAndPlays) {
    Stream s;
    EXPECT_TRUE(s.device->playing);
    for (uint8_t byte : s.device->ring()) ASSERT_EQ(byte, 0);
    EXPECT_TRUE(s.source.calls.empty());
}

TEST(SoundOutputTest, FillsWhatTheCursorFreedInWholeBlocks) {
    Stream s;
    s.device->cursor = 100;  // rounds down to 96 bytes = 24 frames
    s.output.fillOnce();
    ASSERT_EQ(s.source.calls, std::vector<uint32_t>{24});
    EXPECT_EQ(s.output.writePosition(), 96u);
    EXPECT_EQ(sampleAt(*s.device, 2), pcm(1.0f / 2000.0f));
    EXPECT_EQ(sampleAt(*s.device, 94), pcm(47.0f / 2000.0f));
    EXPECT_EQ(sampleAt(*s.device, 96), 0) << "nothing past the target";

    s.device->cursor = 127;  // still 96 after rounding: no callback
    s.output.fillOnce();
    EXPECT_EQ(s.source.calls.size(), 1u);
}

TEST(SoundOutputTest, WrappedCursorSplitsOneContiguousBlock) {
    Stream s;
    s.device->cursor = 65536 - 64;
    s.output.fillOnce();
    s.source.next = 0;
    s.device->cursor = 64;  // past the end of the ring
    s.output.fillOnce();
    ASSERT_EQ(s.source.calls.size(), 2u);
    EXPECT_EQ(s.source.calls[1], 32u);  // 128 bytes
    EXPECT_EQ(sampleAt(*s.device, 65536 - 64), pcm(0.0f));
    EXPECT_EQ(sampleAt(*s.device, 65534), pcm(31.0f / 2000.0f));
    EXPECT_EQ(sampleAt(*s.device, 0), pcm(32.0f / 2000.0f));
    EXPECT_EQ(sampleAt(*s.device, 62), pcm(63.0f / 2000.0f));
}

TEST(SoundOutputTest, FailedCursorReadRendersNothingForThatWakeUp) {
    // A read that fails (not a lost ring) keeps the last cursor: taking it
    // as 0 would render most of a ring in one block, ahead of the clock.
    constexpr int kFails = -1;
    const struct {
        int cursor;  // kFails: the read fails
        uint32_t frames, writePosition;
    } wakeUps[] = {{320, 80, 320},
                   {kFails, 0, 320},
                   {kFails, 0, 320},
                   {640, 80, 640},
                   {65536 - 32, 16216, 65536 - 32},
                   {kFails, 0, 65536 - 32},
                   {64, 24, 64}};
    Stream s;
    for (const auto& wake : wakeUps) {
        s.source.calls.clear();
        if (wake.cursor == kFails) {
            s.device->failedCursorReads = 1;
        } else {
            s.device->cursor = static_cast<uint32_t>(wake.cursor);
        }
        s.output.fillOnce();
        EXPECT_EQ(s.renderedFrames(), wake.frames) << wake.cursor;
        EXPECT_EQ(s.output.writePosition(), wake.writePosition) << wake.cursor;
    }
    EXPECT_EQ(s.device->restores, 0);
}

TEST(SoundOutputTest, LostCursorOrLockIsRestoredAndPlaysOnFromTheCursor) {
    // No time passes on the stream's clock: nothing is due for the lost
    // stretch, and the fills go on from where the cursor stands.
    const struct {
        int lostCursorReads, lostLocks, restores;
    } cases[] = {{2, 0, 2}, {0, 1, 1}, {1, 1, 2}};
    for (const auto& c : cases) {
        Stream s;
        s.device->lostCursorReads = c.lostCursorReads;
        s.device->lostLocks = c.lostLocks;
        s.device->cursor = 320;
        s.output.fillOnce();
        EXPECT_EQ(s.device->restores, c.restores) << c.lostCursorReads << c.lostLocks;
        EXPECT_TRUE(s.source.calls.empty());
        EXPECT_EQ(s.output.writePosition(), 320u);
        s.device->cursor = 352;
        s.output.fillOnce();
        EXPECT_EQ(s.source.calls, std::vector<uint32_t>{8});
    }
}

TEST(SoundOutputTest, LostRingPlaysAgainWithTheMusicOnTheClock) {
    // A device that loses the ring stops, forgets the ring's bytes and plays
    // again only when told. Wherever the cursor stands at the loss, and
    // however many wake-ups the restore takes, the stream must end up playing
    // with no stale byte left and with as much music rendered as the clock
    // has run (within one fill).
    constexpr int64_t kWakeNanoseconds = 20'000'000;
    constexpr uint32_t kWakeFrames = 882;  // 20 ms at 44100 Hz
    constexpr int kWakeUps = 80;
    const struct {
        int lossAt, failingRestores;
    } cases[] = {{3, 0}, {18, 0}, {19, 6}, {37, 13}, {50, 2}};
    for (const auto& c : cases) {
        Stream s;
        uint32_t cursorAfterLoss = 0;
        for (int wake = 1; wake <= kWakeUps; ++wake) {
            testNow += kWakeNanoseconds;
            s.device->advance(kWakeFrames * SoundOutput::kBytesPerFrame);
            if (wake == c.lossAt) s.device->loseRing(c.failingRestores);
            if (wake == c.lossAt + 5) cursorAfterLoss = s.device->cursor;
            s.output.fillOnce();
        }
        EXPECT_TRUE(s.device->playing) << c.lossAt;
        EXPECT_NE(s.device->cursor.load(), cursorAfterLoss) << "the cursor moves again";
        EXPECT_EQ(s.output.givenUpStretches(), 1u);
        const uint64_t clockFrames = uint64_t{kWakeFrames} * kWakeUps;
        EXPECT_NEAR(static_cast<double>(s.renderedFrames()), static_cast<double>(clockFrames),
                    kWakeFrames)
            << c.lossAt << " " << c.failingRestores;
        for (uint32_t at = 0; at < SoundOutput::kRingBytes; at += 2) {
            ASSERT_NE(static_cast<uint16_t>(sampleAt(*s.device, at)), 0xA5A5)
                << "stale bytes at " << at << ", loss at " << c.lossAt;
        }
    }
}

TEST(SoundOutputTest, RingThatStaysLostEndsTheFillInsteadOfRetryingForEver) {
    // A device that never comes back must not keep the stream thread (and a
    // close waiting for it) inside one fill.
    Stream s;
    s.device->lostCursorReads = 1000;
    s.device->cursor = 320;
    s.output.fillOnce();
    EXPECT_LE(s.device->restores, SoundOutput::kMaxRestoresPerFill);
    EXPECT_GT(s.device->lostCursorReads, 900);
    EXPECT_TRUE(s.source.calls.empty());
    // Once the device is back, the next wake-up plays on from the cursor.
    s.device->lostCursorReads = 0;
    s.output.fillOnce();
    EXPECT_EQ(s.output.writePosition(), 320u);
    s.device->cursor = 352;
    s.output.fillOnce();
    EXPECT_EQ(s.source.calls, std::vector<uint32_t>{8});
}

TEST(SoundOutputTest, OpenWithoutADeviceFailsAndCloseIsHarmless) {
    RampSource source;
    SoundOutput output;
    output.close();  // never opened
    EXPECT_FALSE(output.open(&RampSource::render, &source, nullptr));
    EXPECT_FALSE(output.isOpen());
    output.close();
}

TEST(SoundOutputTest, ThreadFillsAsTheCursorMovesAndCloseWaitsForIt) {
    RampSource source;
    SoundOutput output;
    auto owned = std::make_unique<TestSoundDevice>();
    TestSoundDevice* device = owned.get();
    ASSERT_TRUE(output.open(&RampSource::render, &source, std::move(owned)));
    device->cursor = 4096;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (output.writePosition() != 4096 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    output.close();
    EXPECT_FALSE(output.isOpen());
    ASSERT_FALSE(source.calls.empty());
    uint32_t frames = 0;
    for (uint32_t n : source.calls) frames += n;
    EXPECT_EQ(frames, 1024u);
}

}  // namespace
