#include "music/PcmConversion.h"

namespace music {

namespace {

// Adding 1.5 * 2^23 to a float of magnitude below 2^22 leaves a whole number
// in the low bits, rounded in the current (nearest, ties to even) mode;
// subtracting it again gives that whole number exactly.
constexpr float kRoundingBias = 12582912.0f;

}  // namespace

void convertToPcm16(const float* in, int16_t* out, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        // Clipping before rounding gives the same result, since the bounds
        // are whole numbers. A NaN fails the first comparison and lands on
        // the lower bound, as an out-of-range integer conversion would.
        float v = in[i] * kPcmOutputGain;
        v = v > -kPcmClip ? v : -kPcmClip;
        v = v < kPcmClip ? v : kPcmClip;
        v = (v + kRoundingBias) - kRoundingBias;
        out[i] = static_cast<int16_t>(v);
    }
}

void pcm16Bytes(const int16_t* samples, size_t count, uint8_t* out) {
    for (size_t i = 0; i < count; ++i) {
        const auto value = static_cast<uint16_t>(samples[i]);
        out[2 * i] = static_cast<uint8_t>(value);
        out[2 * i + 1] = static_cast<uint8_t>(value >> 8);
    }
}

}  // namespace music
