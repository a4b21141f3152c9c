// DcBlocker: first-order high-pass that removes DC (a zero at DC, a pole at
// dcCoef of the RateConstants, 1 - 126 / sr). Mono in the voice, stereo in
// the channels and the global chain. Values below about 2^-42 are flushed to
// zero so a silent tail ends instead of turning denormal.
#pragma once

#include <cstdint>

namespace synth {

struct DcBlocker {
    // Running state: previous input and output per side (mono uses the left).
    float xPrevLeft = 0.0f;
    float yPrevLeft = 0.0f;
    float xPrevRight = 0.0f;
    float yPrevRight = 0.0f;

    void reset();
    // n mono samples; in and out may be the same buffer.
    void renderMono(const float* in, float* out, int32_t n);
    // n interleaved stereo frames; in and out may be the same buffer.
    void renderStereo(const float* in, float* out, int32_t n);
};

}  // namespace synth
