#include "music/SoundOutput.h"

#include <chrono>
#include <cstring>

#include "music/PcmConversion.h"

namespace music {

bool SoundOutput::open(SoundRenderCallback callback, void* context,
                       std::unique_ptr<platform::SoundDevice> device, bool startThread) {
    close();
    callback_ = callback;
    context_ = context;
    writePosition_ = 0;
    givenUp_ = 0;
    refillWanted_ = false;
    refills_ = 0;
    stop_ = false;
    if (!device || !device->createRing(platform::SoundFormat{}, kRingBytes)) return false;
    platform::LockedRegions all;
    if (device->lock(0, kRingBytes, all) != platform::SoundStatus::Ok) return false;
    if (all.first) std::memset(all.first, 0, all.firstBytes);
    if (all.second) std::memset(all.second, 0, all.secondBytes);
    device->unlock(all);
    if (!device->play()) return false;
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
    if (device_->playCursor(cursor) != platform::SoundStatus::Ok) {
        // Given up; the ring goes on with ordinary fills.
        ++givenUp_;
        return;
    }
    const uint32_t played = cursor / kBlockAlignBytes * kBlockAlignBytes % kRingBytes;
    const uint32_t start = (played + kRefillGuardBytes) % kRingBytes;
    platform::LockedRegions regions;
    if (device_->lock(start, kBytes, regions) != platform::SoundStatus::Ok) {
        ++givenUp_;
        return;
    }
    writeRegions(regions);
    device_->unlock(regions);
    // Ordinary fills go on from the end of the block, which is where the
    // cursor was: the ring is a whole revolution ahead again.
    writePosition_ = played;
    ++refills_;
}

void SoundOutput::fillOnce() {
    std::lock_guard<std::mutex> lock(streamLock_);
    if (refillWanted_.exchange(false)) {
        refill();
        return;
    }
    platform::LockedRegions regions;
    for (int restores = 0; restores <= kMaxRestoresPerFill; ++restores) {
        uint32_t cursor = 0;
        if (device_->playCursor(cursor) == platform::SoundStatus::Lost) {
            if (restores < kMaxRestoresPerFill) device_->restore();
            continue;
        }
        const uint32_t target = cursor / kBlockAlignBytes * kBlockAlignBytes % kRingBytes;
        const uint32_t bytes = (target - writePosition_) % kRingBytes;
        if (bytes == 0) return;
        const platform::SoundStatus status = device_->lock(writePosition_, bytes, regions);
        writePosition_ = target;
        if (status == platform::SoundStatus::Lost) {
            // The stretch up to target is given up: nothing is rendered for it.
            ++givenUp_;
            if (restores < kMaxRestoresPerFill) device_->restore();
            continue;
        }
        if (status != platform::SoundStatus::Ok) regions = {};
        callback_(context_, frames_.data(), bytes / kBytesPerFrame);
        convertToPcm16(frames_.data(), pcm_.data(), bytes / sizeof(int16_t));
        writeRegions(regions);
        device_->unlock(regions);
        return;
    }
}

}  // namespace music
