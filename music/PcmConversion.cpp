#include "music/PcmConversion.h"

#include <cmath>

namespace music {

void convertToPcm16(const float* in, int16_t* out, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        // Clipping before rounding gives the same result, since the bounds
        // are whole numbers; a NaN lands on the lower bound, as an
        // out-of-range integer conversion would.
        const float scaled = in[i] * kPcmOutputGain;
        const float clipped = std::fmin(std::fmax(scaled, -kPcmClip), kPcmClip);
        out[i] = static_cast<int16_t>(std::lrint(clipped));
    }
}

}  // namespace music
