// Envelope: a control-rate stage machine (attack, decay, sustain with slope,
// release) ticked once per control frame. Output is in parameter units
// (0..128 at full scale, times gain). Attack is linear; decay, sustain slope
// and release are exponential. Timing counts ticks, so it follows the
// sample-rate-scaled control frame and stays the same in seconds.
//
// Parameter block (each 0..128):
//   0 attack        attackStep = 2^(7 - 0.09375 value) per tick
//   1 decay         decayMul = 1 - 2^(-11 value / 128)
//   2 sustain level used as is
//   3 sustain slope sustainMul = 2^((value - 64) 0.0019375); 64 holds
//   4 release       releaseMul = 1 - 2^(-11 value / 128)
//   5 gain          value / 128
#pragma once

#include <cstdint>

namespace synth {

enum class EnvStage : int32_t {
    Idle = 0,
    Attack = 1,
    Decay = 2,
    Sustain = 3,
    Release = 4,
};

constexpr int32_t kEnvParamCount = 6;

struct Envelope {
    // Parameters as given.
    float sustainLevel = 0.0f;
    float gain = 0.0f;

    // Derived coefficients.
    float attackStep = 0.0f;
    float decayMul = 0.0f;
    float sustainMul = 1.0f;
    float releaseMul = 0.0f;

    // Running state (the voice sets stage to Attack at note-on and may zero level).
    EnvStage stage = EnvStage::Idle;
    float level = 0.0f;
    float output = 0.0f;

    // Back to Idle; level and output keep their values until the next tick.
    void reset();
    // Takes kEnvParamCount values.
    void setParams(const float* params);
    // One control step with the voice's gate (non-zero while the key is held).
    void tick(int32_t gate);
};

}  // namespace synth
