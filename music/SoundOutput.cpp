#include "music/SoundOutput.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "music/PcmConversion.h"

namespace music {

namespace {

constexpr double kNanosecondsPerSecond = 1e9;

// Zeroes the whole ring; false when the device will not lock it.
bool silenceRing(platform::SoundDevice& device) {
    platform::LockedRegions all;
    if (device.lock(0, SoundOutput::kRingBytes, all) != platform::SoundStatus::Ok) return false;
    if (all.first) std::memset(all.first, 0, all.firstBytes);
    if (all.second) std::memset(all.second, 0, all.secondBytes);
    device.unlock(all);
    return true;
}

}  // namespace

bool SoundOutput::open(SoundRenderCallback callback, void* context,
                       std::unique_ptr<platform::SoundDevice> device, bool startThread) {
    close();
    callback_ = callback;
    context_ = context;
    writePosition_ = 0;
    givenUp_ = 0;
    refillWanted_ = false;
    refills_ = 0;
    lost_ = false;
    stop_ = false;
    if (!device || !device->createRing(platform::SoundFormat{}, kRingBytes)) return false;
    if (!silenceRing(*device) || !device->play()) return false;
    renderedUpTo_ = clock_();
    device_ = std::move(device);
    if (startThread) thread_ = std::thread(&SoundOutput::run, this);
    return true;
}

void SoundOutput::close() {
    stop_ = true;
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        wake_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
    device_.reset();
}

void SoundOutput::run() {
    // Refused for ordinary users on most systems; normal priority works too.
    platform::raiseThreadPriority();
    while (!stop_) {
        {
            std::unique_lock<std::mutex> lock(wakeMutex_);
            wake_.wait_for(lock, std::chrono::milliseconds(kWakeMilliseconds),
                           [this] { return stop_.load() || refillWanted_.load(); });
        }
        if (stop_) break;
        fillOnce();
    }
}

void SoundOutput::refillFromNow() {
    refillWanted_ = true;
    std::lock_guard<std::mutex> lock(wakeMutex_);
    wake_.notify_all();
}

void SoundOutput::writeRegions(const platform::LockedRegions& regions) {
    // The first region takes the first samples, the second the ones after.
    const size_t firstSamples = regions.firstBytes / sizeof(int16_t);
    if (regions.first) pcm16Bytes(pcm_.data(), firstSamples, regions.first);
    if (regions.second) {
        pcm16Bytes(pcm_.data() + firstSamples, regions.secondBytes / sizeof(int16_t),
                   regions.second);
    }
}

void SoundOutput::refill() {
    // Rendered before the cursor is read, so the block lands ahead of where
    // the device plays once it is ready, however long the render took.
    constexpr uint32_t kBytes = kRingBytes - kRefillGuardBytes;
    refilling_ = true;
    callback_(context_, frames_.data(), kBytes / kBytesPerFrame);
    refilling_ = false;
    convertToPcm16(frames_.data(), pcm_.data(), kBytes / sizeof(int16_t));
    uint32_t cursor = 0;
    const platform::SoundStatus read = device_->playCursor(cursor);
    if (read != platform::SoundStatus::Ok) {
        // Given up; the ring goes on with ordinary fills (after a recovery
        // when the device lost it).
        if (read == platform::SoundStatus::Lost) {
            lost_ = true;
            ++givenUp_;
        }
        return;
    }
    const uint32_t played = cursor / kBlockAlignBytes * kBlockAlignBytes % kRingBytes;
    const uint32_t start = (played + kRefillGuardBytes) % kRingBytes;
    platform::LockedRegions regions;
    const platform::SoundStatus status = device_->lock(start, kBytes, regions);
    if (status != platform::SoundStatus::Ok) {
        if (status == platform::SoundStatus::Lost) {
            lost_ = true;
            ++givenUp_;
        }
        return;
    }
    writeRegions(regions);
    device_->unlock(regions);
    // Ordinary fills go on from the end of the block, which is where the
    // cursor was: the ring is a whole revolution ahead again.
    writePosition_ = played;
    renderedUpTo_ = clock_();
    ++refills_;
}

void SoundOutput::fillOnce() {
    std::lock_guard<std::mutex> lock(streamLock_);
    // A lost ring is recovered first; the refill waits for it.
    if (!lost_ && refillWanted_.exchange(false)) {
        refill();
        return;
    }
    int restores = 0;
    for (;;) {
        if (lost_) {
            if (restores == kMaxRestoresPerFill) return;
            ++restores;
            if (!recoverLostRing()) continue;
        }
        uint32_t cursor = 0;
        const platform::SoundStatus read = device_->playCursor(cursor);
        if (read == platform::SoundStatus::Lost) {
            lost_ = true;
            ++givenUp_;
            continue;
        }
        // Any other failed read leaves the cursor where it was last read (the
        // write position): nothing is rendered until a read succeeds.
        if (read != platform::SoundStatus::Ok) return;
        const int64_t now = clock_();
        const uint32_t target = cursor / kBlockAlignBytes * kBlockAlignBytes % kRingBytes;
        const uint32_t bytes = (target - writePosition_) % kRingBytes;
        if (bytes == 0) {
            renderedUpTo_ = now;
            return;
        }
        platform::LockedRegions regions;
        const platform::SoundStatus status = device_->lock(writePosition_, bytes, regions);
        if (status == platform::SoundStatus::Lost) {
            lost_ = true;
            ++givenUp_;
            continue;
        }
        writePosition_ = target;
        renderedUpTo_ = now;
        if (status != platform::SoundStatus::Ok) regions = {};
        callback_(context_, frames_.data(), bytes / kBytesPerFrame);
        convertToPcm16(frames_.data(), pcm_.data(), bytes / sizeof(int16_t));
        writeRegions(regions);
        device_->unlock(regions);
        return;
    }
}

bool SoundOutput::recoverLostRing() {
    if (!device_->restore()) return false;
    // A restored ring holds no defined bytes, and what it held is gone:
    // silence. The loss stopped the ring.
    if (!silenceRing(*device_) || !device_->play()) return false;
    uint32_t cursor = 0;
    if (device_->playCursor(cursor) != platform::SoundStatus::Ok) return false;
    lost_ = false;
    writePosition_ = cursor / kBlockAlignBytes * kBlockAlignBytes % kRingBytes;
    // What the lost time would have played is rendered and dropped, so the
    // next block is the music the clock has reached.
    const int64_t now = clock_();
    renderAndDrop(now - renderedUpTo_);
    renderedUpTo_ = now;
    return true;
}

void SoundOutput::renderAndDrop(int64_t nanoseconds) {
    if (nanoseconds <= 0) return;
    const double exactFrames =
        static_cast<double>(nanoseconds) * platform::kSampleRate / kNanosecondsPerSecond;
    // Whole blocks, as the callback takes them; less than one block is kept.
    constexpr uint32_t kBlockFrames = kBlockAlignBytes / kBytesPerFrame;
    constexpr uint32_t kLargestBlock = kMaxFrames - kBlockFrames;
    auto frames = static_cast<uint64_t>(exactFrames) / kBlockFrames * kBlockFrames;
    // A long loss takes a while to catch up on; the ring plays its silence
    // meanwhile, and close does not wait for the rest.
    while (frames > 0 && !stop_) {
        const auto block = static_cast<uint32_t>(std::min<uint64_t>(frames, kLargestBlock));
        callback_(context_, frames_.data(), block);
        frames -= block;
    }
}

}  // namespace music
