#pragma once
// The part every sound backend shares: the ring's memory and its locking.
// Backends supply the play cursor and the start of playback.

#include <atomic>
#include <vector>

#include "platform/SoundDevice.h"

namespace platform {

class RingSoundDevice : public SoundDevice {
  public:
    bool createRing(const SoundFormat& format, uint32_t bytes) override;
    SoundStatus lock(uint32_t offset, uint32_t bytes, LockedRegions& regions) override;
    void unlock(const LockedRegions&) override {}
    bool restore() override { return true; }

    const SoundFormat& format() const { return format_; }
    uint32_t ringBytes() const { return static_cast<uint32_t>(ring_.size()); }

  protected:
    // Copies bytes of the ring starting at offset into out, wrapping at the end.
    void readRing(uint32_t offset, uint8_t* out, uint32_t bytes) const;

    SoundFormat format_;
    std::vector<uint8_t> ring_;
};

// A device whose cursor the test sets by hand, and which can be told to
// report a lost ring.
class TestSoundDevice final : public RingSoundDevice {
  public:
    bool play() override {
        playing = true;
        return true;
    }
    SoundStatus playCursor(uint32_t& cursor) override;
    SoundStatus lock(uint32_t offset, uint32_t bytes, LockedRegions& regions) override;
    bool restore() override {
        ++restores;
        return true;
    }

    const std::vector<uint8_t>& ring() const { return ring_; }

    std::atomic<uint32_t> cursor{0};
    std::atomic<int> lostCursorReads{0};  // the next n cursor reads report Lost
    std::atomic<int> lostLocks{0};        // the next n locks report Lost
    std::atomic<int> cursorReads{0};
    std::atomic<int> restores{0};
    std::atomic<bool> playing{false};
};

}  // namespace platform
