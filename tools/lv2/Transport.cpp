#include "tools/lv2/Transport.h"

#include <cmath>

namespace instrument {

namespace {

// A report this far from the counted position is a jump; varispeed counts in
// fractions of a frame, and hosts round their positions.
constexpr double kJumpFrames = 1.0;

}  // namespace

TransportAction Transport::report(std::optional<int64_t> frame, std::optional<double> speed,
                                  bool silent) {
    const bool wasRolling = rolling();
    const bool jumped =
        wasRolling && frame && std::abs(static_cast<double>(*frame) - frame_) > kJumpFrames;
    if (frame) frame_ = static_cast<double>(*frame);
    if (speed) speed_ = *speed;
    if (frame || speed) known_ = true;
    const bool started = rolling() && !wasRolling;
    if (frame_ == 0.0 && (started || (jumped && silent))) return TransportAction::Restart;
    if (wasRolling && (!rolling() || jumped)) return TransportAction::Release;
    return TransportAction::None;
}

void Transport::advance(uint32_t frames) {
    if (rolling()) frame_ += speed_ * frames;
}

}  // namespace instrument
