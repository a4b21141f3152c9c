#pragma once
// The studio's music: the show's Soundtrack over a song image the studio
// holds (the embedded one, or one compiled from the edited source), started
// afresh at every seek and taken down while paused.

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

    // The song the next playFrom plays.
    void replaceSong(std::vector<uint8_t> image);
    std::span<const uint8_t> song() const { return song_; }

    // The soundtrack's per-frame update, while one plays.
    void updateSync();
    // The one playing, or null while silent.
    music::Soundtrack* soundtrack() { return soundtrack_.get(); }

  private:
    std::vector<uint8_t> song_;
    music::Soundtrack::DeviceFactory makeDevice_;
    std::unique_ptr<music::Soundtrack> soundtrack_;
};

}  // namespace studio
