// Lfo: a control-rate low-frequency oscillator ticked once per control frame.
// Shapes saw, triangle, square, sine and sample-and-hold on a 32-bit phase;
// optional restart at note-on (key sync) and one-shot stop after the first
// cycle. Output is in parameter units: [0, amount], [-amount, 0] or
// [-amount/2, amount/2] by polarity.
//
// Parameter block (each 0..128):
//   0 shape        rounded, modulo 8 selects LfoShape
//   1 key sync     rounded; non-zero restarts at note-on
//   2 one-shot     rounded; non-zero parks at the end of the first cycle
//   3 rate         phase units per tick: 2^20 at 0, 2^25 at 64, 2^30 at 128
//   4 start phase  phase taken at a key-synced note-on
//   5 polarity     rounded, low 8 bits, see LfoPolarity
//   6 amount       output scale, used as is
#pragma once

#include <cstdint>

namespace synth {

enum class LfoShape : int32_t {
    Saw = 0,
    Triangle = 1,
    Square = 2,
    Sine = 3,
    SampleHold = 4,
    // 5 to 7 behave as Saw.
};

enum class LfoPolarity : int32_t {
    Positive = 0,
    Negative = 1,
    Bipolar = 2,
    // Any other value behaves as Positive.
};

constexpr int32_t kLfoParamCount = 7;

struct Lfo {
    // Parameters as given.
    LfoShape shape = LfoShape::Saw;
    int32_t keySync = 0;
    int32_t oneShot = 0;

    // Derived coefficients.
    uint32_t rate = 0;        // phase units per tick
    uint32_t startPhase = 0;  // phase after a key-synced note-on
    float scale = 0.0f;
    float offset = 0.0f;

    // Running state.
    uint32_t phase = 0;  // 2^32 is one cycle
    uint32_t prevPhase = 0;
    uint32_t randState = 0;
    float output = 0.0f;

    // Phase to 0; the sample-and-hold generator starts from seed (the engine
    // hands out a fixed sequence, so every render is reproducible).
    void reset(uint32_t seed);
    // Takes kLfoParamCount values.
    void setParams(const float* params);
    // With key sync: jump to the start phase and force a new held value next tick.
    void noteOn();
    // Output from the current phase, then advance.
    void tick();
};

}  // namespace synth
