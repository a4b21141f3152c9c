// The per-sample-rate constants shared by every synth unit. Computed once when
// the engine is initialised, before any unit is reset, and only read afterwards.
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
    bool operator==(const RateConstants&) const = default;
};

// The process-wide block; holds the 44100 Hz values until the engine sets it.
const RateConstants& rateConstants();
// Set by the engine's init, before any unit reset. Values that are already
// set are not written again, so a second engine can be initialised at the
// same rate while another one renders on the sound thread.
void setRateConstants(float sampleRate);

}  // namespace synth
