#pragma once
// A sound device that hands every call to the null device (its cursor runs
// with the clock), for tests that watch what the stream does with a device:
// they override the calls they look at and forward them on.

#include <memory>

#include "platform/SoundDevice.h"

namespace music::test {

class ForwardingSoundDevice : public platform::SoundDevice {
  public:
    ForwardingSoundDevice() : inner_(platform::openNullSoundDevice()) {}
    bool createRing(const platform::SoundFormat& format, uint32_t bytes) override {
        return inner_->createRing(format, bytes);
    }
    bool play() override { return inner_->play(); }
    platform::SoundStatus playCursor(uint32_t& cursor) override {
        return inner_->playCursor(cursor);
    }
    platform::SoundStatus lock(uint32_t offset, uint32_t bytes,
                               platform::LockedRegions& regions) override {
        return inner_->lock(offset, bytes, regions);
    }
    void unlock(const platform::LockedRegions& regions) override { inner_->unlock(regions); }
    bool restore() override { return inner_->restore(); }

  private:
    std::unique_ptr<platform::SoundDevice> inner_;
};

}  // namespace music::test
