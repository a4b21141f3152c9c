/*
 * Implements the oscillator's setup and its scalar render path. setParams derives the mode, flags,
 * pitch offset, gain, pulse width and noise damping, then calls updatePitch for the phase step and
 * the noise filter coefficient. render dispatches on mode: the three periodic modes go to the lane
 * template at scalar width, and the others to local loops templated on how each value meets the
 * buffer. Every mode except Off advances the phase by n increments, either inside its loop or at
 * the end of render.
 */
#include "synth/units/Oscillator.h"

#include <cmath>

#include "synth/units/LaneScalar.h"
#include "synth/units/RateConstants.h"
#include "synth/units/SynthMath.h"

namespace synth {

namespace {

constexpr uint32_t kSlotSeeds[3] = {0xDEADBEEFu, 0xBAADF00Du, 0xD3ADC0DEu};
constexpr uint32_t kModeMask = 7u;
constexpr float kHalfCycleScale = 2147483648.0f;  // 2^31
constexpr float kKeyOfPitchBase = 60.0f;
constexpr float kSemitonesPerOctave = 12.0f;
constexpr float kFineSteps = 128.0f;
constexpr float kAuxGain = 0.6f;

// Modes 1..4 add to the buffer, 5..7 replace it; the ring flag multiplies instead.
enum class Combine { Add, Replace, Ring };

// Picked at compile time, so each loop carries only one of the three operations.
template <Combine kCombine>
inline void combine(float& sample, float v) {
    if constexpr (kCombine == Combine::Add) {
        sample += v;
    } else if constexpr (kCombine == Combine::Replace) {
        sample = v;
    } else {
        sample *= v;
    }
}

template <Combine kCombine>
void renderNoise(Oscillator& osc, float* buffer, int32_t n) {
    const float g = osc.gain;
    // The loop works on local copies; the seed and the filter state are written back afterwards,
    // and the coefficients are not.
    const NoiseCoefs<LaneScalar> k = scalarRecord(osc.noise);
    LanePhase1 seed{osc.noiseSeed};
    NoiseState<LaneScalar> state = scalarRecord(osc.noiseState);
    for (int32_t i = 0; i < n; ++i) {
        combine<kCombine>(buffer[i], g * noiseStep(seed, state, k).v);
    }
    osc.noiseSeed = seed.v;
    osc.noiseState = floatRecord(state);
}

template <Combine kCombine>
uint32_t renderPhaseMod(const Oscillator& osc, float* buffer, int32_t n) {
    const float g = osc.gain;
    const uint32_t increment = osc.increment;
    uint32_t phase = osc.phase;
    for (int32_t i = 0; i < n; ++i) {
        // The earlier slots' output in the buffer is the modulator: a sample b shifts the phase by
        // 2b cycles, so b = 0.25 adds half a cycle. The result then goes onto that same sample.
        const float v = g * approxSin(kTwoPi * (phaseFraction(phase) + 1.0f + 2.0f * buffer[i]));
        combine<kCombine>(buffer[i], v);
        phase += increment;
    }
    // osc is const here, so the advanced phase is returned and render stores it.
    return phase;
}

template <Combine kCombine>
void renderAux(const Oscillator& osc, const float* bus, float* buffer, int32_t n) {
    // With no bus, both combinations used here, Replace and Ring, leave the buffer at zero.
    if (bus == nullptr) {
        for (int32_t i = 0; i < n; ++i) combine<kCombine>(buffer[i], 0.0f);
        return;
    }
    const float k = kAuxGain * osc.gain;
    for (int32_t i = 0; i < n; ++i) {
        // The stereo frame is summed to mono, each channel scaled by 0.6 times the gain.
        combine<kCombine>(buffer[i], k * (bus[2 * i] + bus[2 * i + 1]));
    }
}

}  // namespace

void Oscillator::reset(int32_t slot) {
    phase = 0;
    noiseState = {};
    // The slot is taken modulo 3 after the cast to unsigned.
    noiseSeed = kSlotSeeds[static_cast<uint32_t>(slot) % 3u];
}

void Oscillator::setParams(const float* params, const RateConstants& rates) {
    mode = static_cast<OscMode>(static_cast<uint32_t>(roundToInt(params[0])) & kModeMask);
    flags = roundToInt(params[1]);
    // Coarse 66 and fine 96 give 2 + 32/128 = 2.25 semitones.
    pitchOffset = (params[2] - kParamCentre) + (params[3] - kParamCentre) / kFineSteps;
    // Needs pitchOffset set first and keyPitch already current.
    updatePitch(rates);
    gain = params[5] / kParamMax;
    const float shape = params[4] / kParamMax;
    // Shape 128 converts 2^31 out of range to 0x80000000; doubled it wraps to 0.
    pulseWidth = 2u * roundToPhase(shape * kHalfCycleScale);
    // The square root gives damping 1 at shape 0 and 0 at shape 128.
    noise.damping = 1.0f - std::sqrt(shape);
}

void Oscillator::updatePitch(const RateConstants& rates) {
    // The noise coefficient follows pitchOffset only, not keyPitch.
    noise.coef = expCurve10((pitchOffset + kParamCentre) / kParamMax) * rates.rateScale;
    const float pitch = keyPitch + pitchOffset;
    // Too high a pitch converts to 0x80000000: half a cycle per sample.
    increment =
        roundToPhase(rates.pitchBase * exp2Full((pitch - kKeyOfPitchBase) / kSemitonesPerOctave));
}

void Oscillator::render(float* buffer, int32_t n, const float* auxA, const float* auxB) {
    const bool ring = (static_cast<uint32_t>(flags) & kOscRingFlag) != 0;
    switch (mode) {
        case OscMode::Off:
            return;
        case OscMode::SkewTriangle:
        case OscMode::Pulse:
        case OscMode::Sine:
            // Returns here because the lane template has already advanced the phase.
            renderOscillatorLanes<LaneScalar>(*this, buffer, n);
            return;
        case OscMode::Noise:
            // Noise adds when ring is off, whereas PhaseMod and the aux modes replace.
            ring ? renderNoise<Combine::Ring>(*this, buffer, n)
                 : renderNoise<Combine::Add>(*this, buffer, n);
            break;
        case OscMode::PhaseMod:
            phase = ring ? renderPhaseMod<Combine::Ring>(*this, buffer, n)
                         : renderPhaseMod<Combine::Replace>(*this, buffer, n);
            return;
        case OscMode::AuxA:
        case OscMode::AuxB: {
            const float* bus = mode == OscMode::AuxA ? auxA : auxB;
            ring ? renderAux<Combine::Ring>(*this, bus, buffer, n)
                 : renderAux<Combine::Replace>(*this, bus, buffer, n);
            break;
        }
    }
    // Modes that ignore the phase still let it run, so a modulated mode change
    // back to a periodic waveform continues where it would have been.
    phase += increment * static_cast<uint32_t>(n);
}

}  // namespace synth
