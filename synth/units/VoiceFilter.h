// VoiceFilter: the synth's multimode filter. Two families share the unit: a
// state-variable filter (low-pass, band-pass, high-pass, notch, peak) and a
// four-stage ladder low-pass with a high-pass taken as input minus ladder.
// Both iterate twice per input sample (2x oversampling at a held input) and
// add kDenormalOffset to every input, removing it again inside the iteration.
// The two families keep separate state, so switching between them resumes
// each one where it left off.
//
// Parameter block (each 0..128):
//   0 mode       rounded; rendered modulo 8 as FilterMode
//   1 cutoff     F = expCurve10(value / 128) * rateScale
//   2 resonance  r = value / 128; state-variable damping D = 1 - r
//
// setParams updates only the family the mode's low byte selects (below 6:
// state-variable, otherwise ladder), so modes 8..13 (reachable through the
// distortion's filter modes) render Bypass or a state-variable output with
// the coefficients of the last state-variable update.
#pragma once

#include <cstdint>

namespace synth {

enum class FilterMode : int32_t {
    Bypass = 0,
    LowPass = 1,
    BandPass = 2,
    HighPass = 3,
    Notch = 4,
    Peak = 5,
    LadderLowPass = 6,
    LadderHighPass = 7,
};

constexpr int32_t kFilterParamCount = 3;

struct VoiceFilter {
    // Parameters as given.
    int32_t mode = 0;  // rounded mode value; render uses it modulo 8

    // Derived coefficients.
    float freq = 0.0f;               // state-variable frequency coefficient F
    float damping = 0.0f;            // state-variable damping D
    float stageFeedback = 0.0f;      // ladder stage feedback c = 1 - 2p
    float stageInput = 0.0f;         // ladder stage input coefficient p
    float resonanceFeedback = 0.0f;  // ladder resonance feedback k

    // Running state.
    float low = 0.0f;  // state-variable
    float band = 0.0f;
    float xPrev = 0.0f;  // ladder: previous raw input and the four stage outputs
    float y1 = 0.0f;
    float y2 = 0.0f;
    float y3 = 0.0f;
    float y4 = 0.0f;
    int32_t stride = 1;  // floats between consecutive samples given to render: 1 mono, 2 stereo

    // Clears both families' state and sets the stride back to mono. Mode and
    // coefficients stay.
    void reset();
    // Takes kFilterParamCount values; once per control frame.
    void setParams(const float* params);
    // Filters n samples read from in and written to out, both at the stride;
    // in and out may be the same buffer. Bypass copies n consecutive floats
    // when in and out differ and does nothing in place.
    void render(const float* in, float* out, int32_t n);
};

}  // namespace synth
