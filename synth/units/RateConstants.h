// The per-sample-rate constants of the synth units. Each engine computes its
// own at init and hands them to the units that derive coefficients from them,
// so engines at different rates can share a process.
#pragma once

#include <cstdint>

namespace synth {

struct RateConstants {
    float pitchBase;      // phase increment of key 60 (2^31 scale: one cycle is 2^32)
    float rateScale;      // 44100 / sr, for coefficients defined at 44100 Hz
    float shelfSin;       // sin(2 pi 150 / sr), for the bass boost shelf
    float shelfCos;       // cos(2 pi 150 / sr)
    float dcCoef;         // 1 - 126 / sr, pole of the DC blocker
    int32_t frameLength;  // samples per control frame (128 at 44100 Hz)
    float frameStep;      // 1 / frameLength, for per-sample ramps

    static RateConstants compute(float sampleRate);
};

}  // namespace synth
