/*
 * Tests the sound devices against a ring of 65536 bytes. The test device checks how lock splits a
 * span that runs past the ring's end, and which rings and locks it refuses. The null and file
 * devices are run by a real clock for tens of milliseconds. Frames are four bytes, stereo 16-bit
 * at 44100 Hz, so cursors and byte counts are checked as multiples of four. The file device test
 * fills the whole ring with a known byte, plays it, then reads back the WAV file the device
 * leaves.
 */
#include "platform/SoundDevice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/RingSoundDevice.h"

namespace {

using platform::LockedRegions;
using platform::SoundStatus;

constexpr uint32_t kRing = 65536;

TEST(SoundDeviceTest, LockSplitsAtTheEndOfTheRing) {
    platform::TestSoundDevice device;
    ASSERT_TRUE(device.createRing({}, kRing));
    LockedRegions regions;
    // A lock at kRing - 96 for 128 bytes gets the 96 bytes up to the end of the ring, then the
    // other 128 - 96 = 32 from its start.
    ASSERT_EQ(device.lock(kRing - 96, 128, regions), SoundStatus::Ok);
    EXPECT_EQ(regions.first, device.ring().data() + kRing - 96);
    EXPECT_EQ(regions.firstBytes, 96u);
    EXPECT_EQ(regions.second, device.ring().data());
    EXPECT_EQ(regions.secondBytes, 32u);

    // The same regions object is reused, so a span that fits must also clear the second region
    // left over from the split lock.
    ASSERT_EQ(device.lock(64, 128, regions), SoundStatus::Ok);
    EXPECT_EQ(regions.firstBytes, 128u);
    EXPECT_EQ(regions.second, nullptr);
}

TEST(SoundDeviceTest, BadRingsAndLocksAreRefused) {
    platform::TestSoundDevice device;
    EXPECT_FALSE(device.createRing({}, 0));
    EXPECT_FALSE(device.createRing({}, 65537)) << "not a whole number of frames";
    ASSERT_TRUE(device.createRing({}, kRing));
    LockedRegions regions;
    // An offset equal to the ring size is already outside the ring, and a length above the ring is
    // refused even at offset zero; neither hands out a region.
    EXPECT_EQ(device.lock(kRing, 4, regions), SoundStatus::Failed);
    EXPECT_EQ(device.lock(0, kRing + 4, regions), SoundStatus::Failed);
    EXPECT_EQ(regions.first, nullptr);
}

TEST(SoundDeviceTest, NullDeviceCursorRunsWithTheClockInWholeFrames) {
    auto device = platform::openNullSoundDevice();
    ASSERT_TRUE(device->createRing({}, kRing));
    uint32_t before = 0;
    ASSERT_EQ(device->playCursor(before), SoundStatus::Ok);
    EXPECT_EQ(before, 0u) << "a device that does not play stands still";
    ASSERT_TRUE(device->play());
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    uint32_t after = 0;
    ASSERT_EQ(device->playCursor(after), SoundStatus::Ok);
    EXPECT_EQ(after % 4, 0u);
    // At least 50 ms of 44100 Hz stereo 16-bit, less than a whole ring.
    EXPECT_GE(after, 50u * 44100 / 1000 * 4);
    EXPECT_LT(after, kRing);
}

TEST(SoundDeviceTest, FileDeviceWritesWhatThePlayCursorPassed) {
    const std::string path = testing::TempDir() + "/tarsk-file-device.wav";
    {
        auto device = platform::openFileSoundDevice(path);
        ASSERT_NE(device, nullptr);
        ASSERT_TRUE(device->createRing({}, kRing));
        LockedRegions regions;
        ASSERT_EQ(device->lock(0, kRing, regions), SoundStatus::Ok);
        for (uint32_t i = 0; i < regions.firstBytes; ++i) regions.first[i] = 0x11;
        device->unlock(regions);
        ASSERT_TRUE(device->play());
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        uint32_t cursor = 0;
        // Leaving this block destroys the device before the file is opened for reading.
        device->playCursor(cursor);
    }
    FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> bytes(1 << 20);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    std::remove(path.c_str());
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 8, "WAVEfmt ", 8), 0);
    uint32_t dataBytes = 0, rate = 0;
    // In the 44-byte WAV header the sample rate sits at offset 24 and the data chunk's size at
    // offset 40.
    std::memcpy(&dataBytes, bytes.data() + 40, 4);
    std::memcpy(&rate, bytes.data() + 24, 4);
    EXPECT_EQ(rate, 44100u);
    // The data size must account for every byte after the header, no more and no less.
    EXPECT_EQ(dataBytes, bytes.size() - 44);
    EXPECT_GE(dataBytes, 60u * 44100 / 1000 * 4);
    EXPECT_EQ(dataBytes % 4, 0u);
    // The first data byte comes right after the header and must be the 0x11 written into the ring.
    EXPECT_EQ(bytes[44], 0x11) << "the ring's contents, as played";
}

TEST(SoundDeviceTest, FileDeviceReportsAPathItCannotWrite) {
    EXPECT_EQ(platform::openFileSoundDevice("/nonexistent-dir/x.wav"), nullptr);
}

}  // namespace
