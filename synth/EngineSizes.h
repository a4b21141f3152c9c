// The engine's fixed sizes, apart from SynthEngine.h so that the parts it
// holds by value (the frame schedule) can size their own storage.
#pragma once

#include <cstdint>

namespace synth {

constexpr int32_t kVoiceCount = 64;
constexpr int32_t kChannelCount = 16;

// The work buffers hold the longest frame, 140 samples at 48 kHz and within
// this up to 96 kHz.
constexpr int32_t kMaxFrameLength = 280;

}  // namespace synth
