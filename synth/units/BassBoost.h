// BassBoost: the channel's low shelf, a biquad raising everything below
// 150 Hz by A^2 with A = 2^(value / 128) (x2 at 64, about x3.96 at 127) and
// passing high frequencies at 1. Value 0 switches it off: render then leaves
// the signal and its own histories untouched, and resumes from them later.
#pragma once

#include <cstdint>

namespace synth {

struct BassBoost {
    // Parameters as given.
    bool enabled = false;  // round(value) != 0

    // Derived coefficients (a0 normalised to 1).
    float b0 = 0.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;

    // Running state: last two inputs and outputs per side.
    float x1Left = 0.0f;
    float x2Left = 0.0f;
    float y1Left = 0.0f;
    float y2Left = 0.0f;
    float x1Right = 0.0f;
    float x2Right = 0.0f;
    float y1Right = 0.0f;
    float y2Right = 0.0f;

    // Histories to zero (nothing else needs resetting).
    void reset();
    // One value 0..128; once per control frame.
    void setParams(float value);
    // n interleaved stereo frames in place.
    void render(float* buffer, int32_t n);
};

}  // namespace synth
