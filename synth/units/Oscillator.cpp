#include "synth/units/Oscillator.h"

#include <cmath>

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
constexpr uint32_t kHalfCycle = 0x80000000u;
constexpr float kAuxGain = 0.6f;

// The three facts that decide which piece of a band-limited waveform a sample
// interval covers: previous phase below the edge, wrapped, current phase below the edge.
enum EdgeCase : uint32_t {
    kFalling = 0b000,
    kRisingNever = 0b001,
    kWrapThenEdge = 0b010,
    kWrap = 0b011,
    kEdge = 0b100,
    kRising = 0b101,
    kFallingNever = 0b110,
    kEdgeThenWrap = 0b111,
};

inline uint32_t edgeCase(uint32_t phase, uint32_t increment, uint32_t edge) {
    const uint32_t previous = phase - increment;
    return (previous < edge ? 4u : 0u) | (phase < increment ? 2u : 0u) | (phase < edge ? 1u : 0u);
}

// Modes 1..4 add to the buffer, 5..7 replace it; the ring flag multiplies instead.
enum class Combine { Add, Replace, Ring };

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

// Reciprocal of the per-sample phase step; a step too small for the 23-bit
// fraction (inaudibly low pitch) gives 0 rather than a division by zero.
inline float reciprocalStep(float dt) {
    return dt > 0.0f ? 1.0f / dt : 0.0f;
}

template <Combine kCombine>
uint32_t renderSkewTriangle(const Oscillator& osc, float* buffer, int32_t n) {
    const float g = osc.gain;
    const float w = phaseFraction(osc.pulseWidth);
    const float dt = phaseFraction(osc.increment);
    const float invDt = reciprocalStep(dt);
    const float a = -g / (1.0f - w);
    const float b = w > 0.0f ? g / w : 0.0f;  // unused when the peak sits at phase 0
    const float oneMinusDt = 1.0f - dt;
    const uint32_t increment = osc.increment;
    const uint32_t edge = osc.pulseWidth;
    uint32_t phase = osc.phase;
    for (int32_t i = 0; i < n; ++i) {
        const float x = phaseFraction(phase) - w;
        float v;
        switch (edgeCase(phase, increment, edge)) {
            case kRising:
            case kRisingNever:
                v = g + b * (2.0f * x - dt);
                break;
            case kEdge:
                v = g + (a * x * x - b * (x - dt) * (x - dt)) * invDt;
                break;
            case kWrap: {
                const float y = 1.0f + x - dt;
                v = g + (b * x * x - a * y * y - g) * invDt;
                break;
            }
            case kWrapThenEdge:
                v = g - (a * (2.0f * x + 1.0f - dt) * oneMinusDt + g) * invDt;
                break;
            case kEdgeThenWrap:
                v = g - (b * (2.0f * x + 1.0f - dt) * oneMinusDt + g) * invDt;
                break;
            default:  // kFalling, kFallingNever
                v = g + a * (2.0f * x - dt);
                break;
        }
        combine<kCombine>(buffer[i], v);
        phase += increment;
    }
    return phase;
}

template <Combine kCombine>
uint32_t renderPulse(const Oscillator& osc, float* buffer, int32_t n) {
    const float g = osc.gain;
    const float w = phaseFraction(osc.pulseWidth);
    const float dt = phaseFraction(osc.increment);
    const float gOverDt = g * reciprocalStep(dt);
    const float e1 = 2.0f * w * gOverDt - g;
    const float e2 = (2.0f * w - 2.0f) * gOverDt + g;
    const uint32_t increment = osc.increment;
    const uint32_t edge = osc.pulseWidth;
    uint32_t phase = osc.phase;
    for (int32_t i = 0; i < n; ++i) {
        float v;
        switch (edgeCase(phase, increment, edge)) {
            case kRising:
            case kRisingNever:
                v = g;
                break;
            case kEdge:
                v = 2.0f * (w - phaseFraction(phase)) * gOverDt + g;
                break;
            case kWrap:
                v = 2.0f * phaseFraction(phase) * gOverDt - g;
                break;
            case kWrapThenEdge:
                v = e1;
                break;
            case kEdgeThenWrap:
                v = e2;
                break;
            default:  // kFalling, kFallingNever
                v = -g;
                break;
        }
        combine<kCombine>(buffer[i], v);
        phase += increment;
    }
    return phase;
}

template <Combine kCombine>
uint32_t renderSine(const Oscillator& osc, float* buffer, int32_t n) {
    const float g = osc.gain;
    const uint32_t increment = osc.increment;
    uint32_t phase = osc.phase;
    for (int32_t i = 0; i < n; ++i) {
        // Fold the cycle onto a half cycle centred on the peak so sinPoly stays in range.
        uint32_t u = phase + kOscQuarterCycle;
        if (u >= kHalfCycle) u ^= 0xFFFFFFFFu;
        const float t = static_cast<float>(u >> 8) * kOscSineFractionScale;
        const float x = kPi * (1.0f + t) - kThreeHalfPi;
        combine<kCombine>(buffer[i], g * sinPoly(x));
        phase += increment;
    }
    return phase;
}

template <Combine kCombine>
void renderNoise(Oscillator& osc, float* buffer, int32_t n) {
    const float g = osc.gain;
    const float f = osc.noiseCoef;
    const float r = osc.noiseDamping;
    uint32_t seed = osc.noiseSeed;
    float low = osc.noiseLow;
    float band = osc.noiseBand;
    for (int32_t i = 0; i < n; ++i) {
        seed = nextRandom(seed);
        const float white = static_cast<float>(seed >> kOscNoiseShift) * kOscNoiseScale - 1.0f;
        low = low + f * band;
        const float high = white - r * band - low;
        band = band + f * high;
        combine<kCombine>(buffer[i], g * (r * (high + low) + band));
    }
    osc.noiseSeed = seed;
    osc.noiseLow = low;
    osc.noiseBand = band;
}

template <Combine kCombine>
uint32_t renderPhaseMod(const Oscillator& osc, float* buffer, int32_t n) {
    const float g = osc.gain;
    const uint32_t increment = osc.increment;
    uint32_t phase = osc.phase;
    for (int32_t i = 0; i < n; ++i) {
        const float v = g * approxSin(kTwoPi * (phaseFraction(phase) + 1.0f + 2.0f * buffer[i]));
        combine<kCombine>(buffer[i], v);
        phase += increment;
    }
    return phase;
}

template <Combine kCombine>
void renderAux(const Oscillator& osc, const float* bus, float* buffer, int32_t n) {
    if (bus == nullptr) {
        for (int32_t i = 0; i < n; ++i) combine<kCombine>(buffer[i], 0.0f);
        return;
    }
    const float k = kAuxGain * osc.gain;
    for (int32_t i = 0; i < n; ++i) {
        combine<kCombine>(buffer[i], k * (bus[2 * i] + bus[2 * i + 1]));
    }
}

}  // namespace

void Oscillator::reset(int32_t slot) {
    phase = 0;
    noiseLow = 0.0f;
    noiseBand = 0.0f;
    noiseSeed = kSlotSeeds[static_cast<uint32_t>(slot) % 3u];
}

void Oscillator::setParams(const float* params, const RateConstants& rates) {
    mode = static_cast<OscMode>(static_cast<uint32_t>(roundToInt(params[0])) & kModeMask);
    flags = roundToInt(params[1]);
    pitchOffset = (params[2] - kParamCentre) + (params[3] - kParamCentre) / kFineSteps;
    updatePitch(rates);
    gain = params[5] / kParamMax;
    const float shape = params[4] / kParamMax;
    // Shape 128 converts 2^31 out of range to 0x80000000; doubled it wraps to 0.
    pulseWidth = 2u * roundToPhase(shape * kHalfCycleScale);
    noiseDamping = 1.0f - std::sqrt(shape);
}

void Oscillator::updatePitch(const RateConstants& rates) {
    noiseCoef = expCurve10((pitchOffset + kParamCentre) / kParamMax) * rates.rateScale;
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
            phase = ring ? renderSkewTriangle<Combine::Ring>(*this, buffer, n)
                         : renderSkewTriangle<Combine::Add>(*this, buffer, n);
            return;
        case OscMode::Pulse:
            phase = ring ? renderPulse<Combine::Ring>(*this, buffer, n)
                         : renderPulse<Combine::Add>(*this, buffer, n);
            return;
        case OscMode::Sine:
            phase = ring ? renderSine<Combine::Ring>(*this, buffer, n)
                         : renderSine<Combine::Add>(*this, buffer, n);
            return;
        case OscMode::Noise:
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
