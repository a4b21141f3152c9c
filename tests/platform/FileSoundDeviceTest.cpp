// The file sound device records on a thread of its own: its play cursor,
// read by the raised-priority stream thread with the stream lock held, must
// not wait for the disk. A FIFO that nobody reads yet stands for a disk that
// has stalled.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/SoundDevice.h"

namespace {

using platform::SoundStatus;

constexpr uint32_t kRing = 65536;
constexpr auto kCursorDeadline = std::chrono::seconds(2);

TEST(FileSoundDeviceTest, PlayCursorDoesNotWaitForAStalledDisk) {
    const std::string path = testing::TempDir() + "/tarsk-stalled-disk.fifo";
    std::remove(path.c_str());
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);

    // The reader opens the FIFO (so the device's open returns) and reads
    // nothing until it is told to: the pipe fills after 64 KiB.
    std::promise<void> drain;
    std::atomic<uint64_t> drained{0};
    std::thread reader([&] {
        FILE* in = std::fopen(path.c_str(), "rb");
        if (in == nullptr) return;
        drain.get_future().wait();
        std::vector<char> chunk(1 << 16);
        size_t n = 0;
        while ((n = std::fread(chunk.data(), 1, chunk.size(), in)) > 0) drained += n;
        std::fclose(in);
    });

    auto device = platform::openFileSoundDevice(path);
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->createRing({}, kRing));
    ASSERT_TRUE(device->play());

    // Three reads, each passing a whole ring (more than the pipe holds).
    auto cursorReads = std::async(std::launch::async, [&device] {
        for (int i = 0; i < 3; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            uint32_t cursor = 0;
            if (device->playCursor(cursor) != SoundStatus::Ok) return false;
        }
        return true;
    });
    const bool returned = cursorReads.wait_for(std::chrono::milliseconds(1200) + kCursorDeadline) ==
                          std::future_status::ready;
    EXPECT_TRUE(returned) << "the play cursor waited for the file";

    drain.set_value();
    cursorReads.wait();
    EXPECT_TRUE(cursorReads.get());
    device.reset();  // the writer thread ends once everything queued is written
    reader.join();
    std::remove(path.c_str());
    EXPECT_GT(drained.load(), uint64_t{kRing}) << "what the cursor passed reached the file";
}

}  // namespace
