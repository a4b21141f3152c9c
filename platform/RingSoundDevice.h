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

// A device whose cursor the test sets (or advances) by hand, and which can
// be told to report a lost ring once, or to lose it as a device does.
class TestSoundDevice final : public RingSoundDevice {
  public:
    // What a restored ring holds until it is written again.
    static constexpr uint8_t kUndefinedByte = 0xA5;

    bool play() override {
        if (lost) return false;
        playing = true;
        return true;
    }
    SoundStatus playCursor(uint32_t& cursor) override;
    SoundStatus lock(uint32_t offset, uint32_t bytes, LockedRegions& regions) override;
    bool restore() override;

    // Moves the cursor on by bytes, wrapping, while the ring plays.
    void advance(uint32_t bytes);
    // Loses the ring as another program taking the device would: it stops,
    // reads, locks and play report Lost until a restore, the first
    // failingRestores restores fail, and a restored ring holds kUndefinedByte
    // everywhere and plays again only after play.
    void loseRing(int failingRestores = 0);

    const std::vector<uint8_t>& ring() const { return ring_; }

    std::atomic<uint32_t> cursor{0};
    std::atomic<int> lostCursorReads{0};    // the next n cursor reads report Lost
    std::atomic<int> failedCursorReads{0};  // the next n cursor reads fail otherwise
    std::atomic<int> lostLocks{0};          // the next n locks report Lost
    std::atomic<int> cursorReads{0};
    std::atomic<int> restores{0};
    std::atomic<bool> playing{false};
    std::atomic<bool> lost{false};
    std::atomic<int> failingRestores{0};
};

}  // namespace platform
