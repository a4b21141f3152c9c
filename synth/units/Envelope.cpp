#include "synth/units/Envelope.h"

#include "synth/units/SynthMath.h"

namespace synth {

namespace {

constexpr float kAttackTopExponent = 7.0f;  // attack 0 reaches full scale in one tick
constexpr float kAttackExponentPerStep = 0.09375f;
constexpr float kSlopeExponentPerStep = 0.0019375f;
constexpr float kFullLevel = 128.0f;
// Below this level the envelope counts as finished.
constexpr float kSilentLevel = 1.0f / 8192.0f;  // 2^-13

// 1 - 2^(-11 value / 128): 0 drops at once, 64 halves every 31 ticks.
float decayFactor(float value) {
    return 1.0f - expCurve11(1.0f - value / kParamMax);
}

}  // namespace

void Envelope::reset() {
    stage = EnvStage::Idle;
}

void Envelope::setParams(const float* params) {
    attackStep = exp2Full(kAttackTopExponent - kAttackExponentPerStep * params[0]);
    decayMul = decayFactor(params[1]);
    sustainLevel = params[2];
    sustainMul = exp2Full((params[3] - kParamCentre) * kSlopeExponentPerStep);
    releaseMul = decayFactor(params[4]);
    gain = params[5] / kParamMax;
}

void Envelope::tick(int32_t gate) {
    const bool held = gate != 0;
    // A gate change moves to the next stage, which runs in the same tick: a
    // held gate starts the attack (from the release, at the current level),
    // a released one the release.
    const bool heldStage = stage != EnvStage::Idle && stage != EnvStage::Release;
    if (held && !heldStage) stage = EnvStage::Attack;
    if (!held && heldStage) stage = EnvStage::Release;
    switch (stage) {
        case EnvStage::Idle:
            level = 0.0f;
            break;
        case EnvStage::Attack:
            level += attackStep;
            if (level >= kFullLevel) {
                level = kFullLevel;
                stage = EnvStage::Decay;
            }
            break;
        case EnvStage::Decay:
            level *= decayMul;
            if (level <= sustainLevel) {
                level = sustainLevel;
                stage = EnvStage::Sustain;
            } else if (level <= kSilentLevel) {
                level = 0.0f;
                stage = EnvStage::Idle;
            }
            break;
        case EnvStage::Sustain:
            level *= sustainMul;
            if (level <= kSilentLevel) {
                level = 0.0f;
                stage = EnvStage::Idle;
            } else if (level >= kFullLevel) {
                level = kFullLevel;
            }
            break;
        case EnvStage::Release:
            level *= releaseMul;
            if (level <= kSilentLevel) {
                level = 0.0f;
                stage = EnvStage::Idle;
            }
            break;
    }
    output = level * gain;
}

}  // namespace synth
