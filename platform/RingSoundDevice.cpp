/*
 * Holds the ring's bytes and turns a lock into one or two pointers into them. TestSoundDevice adds
 * scripted trouble: counters that each matching call uses up by one, and a lost flag that
 * overrides them until restore clears it.
 */
#include "platform/RingSoundDevice.h"

#include <algorithm>
#include <cstring>

namespace platform {

bool RingSoundDevice::createRing(const SoundFormat& format, uint32_t bytes) {
    // The ring must hold whole frames: with 4-byte stereo frames, 4410 bytes leaves 2 over and is
    // refused.
    if (bytes == 0 || format.bytesPerFrame() <= 0 || bytes % format.bytesPerFrame() != 0) {
        return false;
    }
    format_ = format;
    ring_.assign(bytes, 0);
    return true;
}

SoundStatus RingSoundDevice::lock(uint32_t offset, uint32_t bytes, LockedRegions& regions) {
    regions = {};
    const uint32_t size = ringBytes();
    if (size == 0 || offset >= size || bytes > size) return SoundStatus::Failed;
    regions.first = ring_.data() + offset;
    // Example: a 1000-byte ring, offset 900 and 300 bytes give 100 bytes at 900, then 200 from the
    // start.
    regions.firstBytes = std::min(bytes, size - offset);
    if (regions.firstBytes < bytes) {
        regions.second = ring_.data();
        regions.secondBytes = bytes - regions.firstBytes;
    }
    return SoundStatus::Ok;
}

void RingSoundDevice::readRing(uint32_t offset, uint8_t* out, uint32_t bytes) const {
    const uint32_t size = ringBytes();
    // Offset must lie inside a non-empty ring, since each run is measured from it.
    while (bytes > 0) {
        uint32_t run = std::min(bytes, size - offset);
        std::memcpy(out, ring_.data() + offset, run);
        out += run;
        bytes -= run;
        offset = (offset + run) % size;
    }
}

SoundStatus TestSoundDevice::playCursor(uint32_t& value) {
    ++cursorReads;
    if (lost) return SoundStatus::Lost;
    // Failed counts are used up before Lost counts.
    if (failedCursorReads > 0) {
        --failedCursorReads;
        return SoundStatus::Failed;
    }
    if (lostCursorReads > 0) {
        --lostCursorReads;
        return SoundStatus::Lost;
    }
    value = cursor.load();
    return SoundStatus::Ok;
}

SoundStatus TestSoundDevice::lock(uint32_t offset, uint32_t bytes, LockedRegions& regions) {
    // While the ring is lost, lostLocks is left untouched.
    if (lost || lostLocks > 0) {
        if (!lost) --lostLocks;
        regions = {};
        return SoundStatus::Lost;
    }
    return RingSoundDevice::lock(offset, bytes, regions);
}

bool TestSoundDevice::restore() {
    ++restores;
    if (!lost) return true;
    if (failingRestores > 0) {
        --failingRestores;
        return false;
    }
    lost = false;
    // Playing stays false until the next play.
    std::fill(ring_.begin(), ring_.end(), kUndefinedByte);
    return true;
}

void TestSoundDevice::advance(uint32_t bytes) {
    if (playing && ringBytes() > 0) cursor = (cursor + bytes) % ringBytes();
}

void TestSoundDevice::loseRing(int restoreFailures) {
    failingRestores = restoreFailures;
    playing = false;
    lost = true;
}

}  // namespace platform
