#pragma once
// The studio's music: the show's Soundtrack over a song image the studio
// holds (the embedded one, or one compiled from the edited source). Its
// stream and sound device stay open for the whole run: a seek, a resume or a
// new song hands the stream a freshly seeked player, a pause hands it
// silence, and the ring is refilled at once, so neither leaves a gap nor
// waits for the device.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "app/studio/StudioController.h"
#include "music/Soundtrack.h"

namespace studio {

class StudioSound final : public StudioMusic {
  public:
    StudioSound(std::span<const uint8_t> song, music::Soundtrack::DeviceFactory makeDevice);
    ~StudioSound() override;

    void playFrom(int64_t showTime) override;
    void silence() override;

    // The song the next playFrom plays; the one playing goes on until then.
    void replaceSong(std::vector<uint8_t> image);
    std::span<const uint8_t> song() const { return *song_; }

    // The soundtrack's per-frame update, while one plays.
    void updateSync();
    // The soundtrack (opened by the first playFrom; null before it).
    music::Soundtrack* soundtrack() { return soundtrack_.get(); }
    bool playing() const { return playing_; }

  private:
    std::shared_ptr<const std::vector<uint8_t>> song_;
    music::Soundtrack::DeviceFactory makeDevice_;
    std::unique_ptr<music::Soundtrack> soundtrack_;
    bool playing_ = false;
};

}  // namespace studio
