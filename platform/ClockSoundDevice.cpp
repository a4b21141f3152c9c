// Devices without a sound card: the play cursor runs with the steady clock at
// the ring's sample rate, so everything downstream keeps its timing. The file
// device also writes what it plays to a WAV file.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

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

class FileSoundDevice final : public ClockSoundDevice {
  public:
    explicit FileSoundDevice(FILE* file) : file_(file) {}

    ~FileSoundDevice() override {
        writeHeader();
        std::fclose(file_);
    }

    bool createRing(const SoundFormat& format, uint32_t bytes) override {
        if (!ClockSoundDevice::createRing(format, bytes)) return false;
        chunk_.assign(bytes, 0);
        writeHeader();
        return true;
    }

    SoundStatus playCursor(uint32_t& cursor) override {
        const int64_t frames = playing_ ? framesPlayed() : 0;
        // What the cursor passed since the last read; at most one ring, as a
        // real device would have looped over anything older.
        int64_t newFrames = std::min(frames - framesWritten_, ringFrames());
        const uint32_t bytesPerFrame = static_cast<uint32_t>(format_.bytesPerFrame());
        if (newFrames > 0) {
            uint32_t from =
                static_cast<uint32_t>((frames - newFrames) % ringFrames()) * bytesPerFrame;
            uint32_t bytes = static_cast<uint32_t>(newFrames) * bytesPerFrame;
            readRing(from, chunk_.data(), bytes);
            dataBytes_ += static_cast<uint32_t>(std::fwrite(chunk_.data(), 1, bytes, file_));
        }
        framesWritten_ = frames;
        cursor = static_cast<uint32_t>(frames % ringFrames()) * bytesPerFrame;
        return SoundStatus::Ok;
    }

  private:
    void writeHeader() {
        uint8_t header[kWavHeaderBytes];
        buildWavHeader(header, format_, dataBytes_);
        long end = std::ftell(file_);
        std::fseek(file_, 0, SEEK_SET);
        std::fwrite(header, 1, sizeof(header), file_);
        if (end > static_cast<long>(kWavHeaderBytes)) std::fseek(file_, end, SEEK_SET);
    }

    FILE* file_;
    std::vector<uint8_t> chunk_;
    int64_t framesWritten_ = 0;
    uint32_t dataBytes_ = 0;
};

}  // namespace

std::unique_ptr<SoundDevice> openNullSoundDevice() {
    return std::make_unique<ClockSoundDevice>();
}

std::unique_ptr<SoundDevice> openFileSoundDevice(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return nullptr;
    return std::make_unique<FileSoundDevice>(file);
}

}  // namespace platform
