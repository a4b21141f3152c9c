// Devices without a sound card: the play cursor runs with the steady clock at
// the ring's sample rate, so everything downstream keeps its timing. The file
// device also writes what it plays to a WAV file, from a thread of its own so
// that the stream thread it records never waits for the disk.

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/RingSoundDevice.h"
#include "platform/WavHeader.h"

namespace platform {
namespace {

constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;

class ClockSoundDevice : public RingSoundDevice {
  public:
    bool play() override {
        startTime_ = steadyNanoseconds();
        playing_ = true;
        return true;
    }

    SoundStatus playCursor(uint32_t& cursor) override {
        cursor = playing_ ? static_cast<uint32_t>(framesPlayed() % ringFrames()) *
                                static_cast<uint32_t>(format_.bytesPerFrame())
                          : 0;
        return SoundStatus::Ok;
    }

  protected:
    int64_t framesPlayed() const {
        const int64_t elapsed = steadyNanoseconds() - startTime_;
        // Split to keep elapsed × rate inside 64 bits for any realistic run.
        const int64_t seconds = elapsed / kNanosecondsPerSecond;
        const int64_t rest = elapsed % kNanosecondsPerSecond;
        return seconds * format_.sampleRate + rest * format_.sampleRate / kNanosecondsPerSecond;
    }
    int64_t ringFrames() const { return ringBytes() / format_.bytesPerFrame(); }

    int64_t startTime_ = 0;
    bool playing_ = false;
};

// Bytes on their way from the stream thread to the file: about 6 s of the
// show's format, a power of two so that positions wrap with a mask.
constexpr uint32_t kFileQueueBytes = 1u << 20;
// How often the writer thread looks for bytes to write.
constexpr int kFileWriterWakeMilliseconds = 10;

class FileSoundDevice final : public ClockSoundDevice {
  public:
    explicit FileSoundDevice(FILE* file) : file_(file), queue_(kFileQueueBytes) {}

    ~FileSoundDevice() override {
        stop_.store(true, std::memory_order_release);
        if (writer_.joinable()) writer_.join();
        writeHeader();
        std::fclose(file_);
        if (const uint64_t lost = dropped_.load()) {
            std::fprintf(stderr, "tarsk: the sound file misses %llu bytes: the disk fell behind\n",
                         static_cast<unsigned long long>(lost));
        }
    }

    bool createRing(const SoundFormat& format, uint32_t bytes) override {
        if (!ClockSoundDevice::createRing(format, bytes)) return false;
        writeHeader();
        if (!writer_.joinable()) writer_ = std::thread(&FileSoundDevice::writeQueued, this);
        return true;
    }

    // On the stream thread, with its lock held: only copies what the cursor
    // passed into the queue; the writer thread does the file writing.
    SoundStatus playCursor(uint32_t& cursor) override {
        const int64_t frames = playing_ ? framesPlayed() : 0;
        // What the cursor passed since the last read; at most one ring, as a
        // real device would have looped over anything older.
        int64_t newFrames = std::min(frames - framesQueued_, ringFrames());
        const uint32_t bytesPerFrame = static_cast<uint32_t>(format_.bytesPerFrame());
        if (newFrames > 0) {
            const uint32_t from =
                static_cast<uint32_t>((frames - newFrames) % ringFrames()) * bytesPerFrame;
            queue(from, static_cast<uint32_t>(newFrames) * bytesPerFrame);
        }
        framesQueued_ = frames;
        cursor = static_cast<uint32_t>(frames % ringFrames()) * bytesPerFrame;
        return SoundStatus::Ok;
    }

  private:
    // One producer (the stream thread), one consumer (the writer thread):
    // head and tail count bytes ever queued and written; release on the
    // producer's head and acquire on the consumer's read of it order the
    // copied bytes before the file write, and the same pair the other way
    // keeps the producer off bytes not yet written.
    void queue(uint32_t ringOffset, uint32_t bytes) {
        const uint64_t head = head_.load(std::memory_order_relaxed);
        const uint64_t tail = tail_.load(std::memory_order_acquire);
        if (kFileQueueBytes - (head - tail) < bytes) {
            dropped_.fetch_add(bytes, std::memory_order_relaxed);
            return;
        }
        const uint32_t at = static_cast<uint32_t>(head) & (kFileQueueBytes - 1);
        const uint32_t run = std::min(bytes, kFileQueueBytes - at);
        readRing(ringOffset, queue_.data() + at, run);
        readRing((ringOffset + run) % ringBytes(), queue_.data(), bytes - run);
        head_.store(head + bytes, std::memory_order_release);
    }

    void writeQueued() {
        for (;;) {
            // Read the flag before the head: whatever was queued before the
            // stop is written in this last round.
            const bool stopping = stop_.load(std::memory_order_acquire);
            const uint64_t head = head_.load(std::memory_order_acquire);
            uint64_t tail = tail_.load(std::memory_order_relaxed);
            while (tail != head) {
                const uint32_t at = static_cast<uint32_t>(tail) & (kFileQueueBytes - 1);
                const uint32_t run =
                    static_cast<uint32_t>(std::min<uint64_t>(head - tail, kFileQueueBytes - at));
                dataBytes_ += static_cast<uint32_t>(std::fwrite(queue_.data() + at, 1, run, file_));
                tail += run;
                tail_.store(tail, std::memory_order_release);
            }
            if (stopping) return;
            sleepMilliseconds(kFileWriterWakeMilliseconds);
        }
    }

    void writeHeader() {
        uint8_t header[kWavHeaderBytes];
        buildWavHeader(header, format_, dataBytes_);
        long end = std::ftell(file_);
        std::fseek(file_, 0, SEEK_SET);
        std::fwrite(header, 1, sizeof(header), file_);
        if (end > static_cast<long>(kWavHeaderBytes)) std::fseek(file_, end, SEEK_SET);
    }

    FILE* file_;
    std::vector<uint8_t> queue_;
    std::atomic<uint64_t> head_{0};
    std::atomic<uint64_t> tail_{0};
    std::atomic<uint64_t> dropped_{0};
    std::atomic<bool> stop_{false};
    std::thread writer_;
    int64_t framesQueued_ = 0;  // stream thread only
    uint32_t dataBytes_ = 0;    // writer thread only, until it has ended
};

}  // namespace

std::unique_ptr<SoundDevice> openNullSoundDevice() {
    return std::make_unique<ClockSoundDevice>();
}

std::unique_ptr<SoundDevice> openSilentFallbackDevice() {
    // Main thread only (the stream opens there); every restart asks again.
    static bool told = false;
    if (!told) {
        std::fprintf(stderr, "tarsk: no sound device could be opened; playing in silence\n");
        told = true;
    }
    return openNullSoundDevice();
}

std::unique_ptr<SoundDevice> openFileSoundDevice(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return nullptr;
    return std::make_unique<FileSoundDevice>(file);
}

}  // namespace platform
