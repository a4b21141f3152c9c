// Float to 16-bit PCM, as the sound stream writes it: scale by 32768, round
// to the nearest integer (ties to even), clip to +-32600. The clip stays a
// little inside the 16-bit range, so full-scale peaks never wrap or rasp.
// The live stream and the offline WAV export share this one conversion.
#pragma once

#include <cstddef>
#include <cstdint>

namespace music {

constexpr float kPcmOutputGain = 32768.0f;
constexpr float kPcmClip = 32600.0f;

// Converts count samples; in and out may not overlap.
void convertToPcm16(const float* in, int16_t* out, size_t count);

// count samples as the little-endian bytes a sound device or WAV file takes,
// whatever the host's byte order.
void pcm16Bytes(const int16_t* samples, size_t count, uint8_t* out);

}  // namespace music
