// Oscillator: one of a voice's three signal sources. Renders a control frame
// into the voice's mono work buffer, adding to, ring-multiplying or replacing
// what the earlier slots left there. Waveforms: a band-limited triangle with
// movable peak (saws at either end), a band-limited pulse, a sine, filtered
// noise, a sine phase-modulated by the earlier slots, and the engine's two aux
// stereo buses as an input.
//
// Parameter block (each 0..128; "centred" counts from 64):
//   0 mode     rounded, low three bits select OscMode
//   1 flags    rounded; bit 0 = ring (multiply the buffer)
//   2 coarse   centred, semitones
//   3 fine     centred, 1/128 semitone
//   4 shape    pulse width / peak position; noise damping = 1 - sqrt(shape / 128)
//   5 gain     value / 128
#pragma once

#include <cstdint>

#include "synth/lanes/Lanes.h"
#include "synth/units/RateConstants.h"
#include "synth/units/SynthMath.h"

namespace synth {

enum class OscMode : int32_t {
    Off = 0,
    SkewTriangle = 1,
    Pulse = 2,
    Sine = 3,
    Noise = 4,
    PhaseMod = 5,
    AuxA = 6,
    AuxB = 7,
};

constexpr int32_t kOscParamCount = 6;
constexpr uint32_t kOscRingFlag = 1u;
// White noise is the generator's top 23 bits scaled to -1..1: (seed >> 9) / 2^22 - 1.
constexpr int32_t kOscNoiseShift = 9;
constexpr float kOscNoiseScale = 1.0f / 4194304.0f;
// The sine folds its cycle onto the half cycle around the peak.
constexpr uint32_t kOscQuarterCycle = 0x40000000u;
constexpr float kOscSineFractionScale = 1.0f / 8388608.0f;  // (u >> 8) / 2^23

// The noise's state-variable colouring: its coefficients (frequency from the
// pitch, damping from the shape) and its running state. T is float in the
// unit, LaneScalar on the scalar path, a lane vector in the lanes.
template <class T>
struct NoiseCoefs {
    T coef;
    T damping;
};
template <class T>
struct NoiseState {
    T low;
    T band;
};

struct Oscillator {
    // Parameters as given (setParams; keyPitch is written by the voice).
    OscMode mode = OscMode::Off;
    int32_t flags = 0;
    float keyPitch = 0.0f;     // note number plus the voice's transpose, semitones
    float pitchOffset = 0.0f;  // coarse and fine, semitones
    float gain = 0.0f;
    uint32_t pulseWidth = 0;  // phase where the pulse falls / the triangle peaks

    // Derived coefficients (updatePitch; the damping from setParams).
    uint32_t increment = 0;  // phase step per sample; 2^32 is one cycle
    NoiseCoefs<float> noise{.coef = 0.0f, .damping = 1.0f};

    // Running state.
    uint32_t phase = 0;
    uint32_t noiseSeed = 0;
    NoiseState<float> noiseState{};

    // Restarts phase, noise filter and noise generator; slot 0..2 picks the seed.
    void reset(int32_t slot);
    // Takes kOscParamCount values; call after keyPitch is set for this frame.
    void setParams(const float* params, const RateConstants& rates);
    // Recomputes increment and noise coefficient from keyPitch and pitchOffset.
    void updatePitch(const RateConstants& rates);
    // Processes n samples of the voice buffer in place. auxA and auxB are the
    // engine's interleaved stereo aux buses (n frames each); they are read only
    // in modes AuxA and AuxB, where a null bus reads as silence.
    void render(float* buffer, int32_t n, const float* auxA = nullptr, const float* auxB = nullptr);
};

// One sample of the noise generator and its state-variable colouring, for
// one oscillator (LaneScalar) or a lane of them: the generator steps, and the
// coloured noise comes back before the gain.
template <class V>
[[gnu::always_inline]] inline V noiseStep(typename V::Phase& seed, NoiseState<V>& state,
                                          const NoiseCoefs<V>& k) {
    using P = typename V::Phase;
    seed = seed * P::broadcast(kRandomMultiplier) + P::broadcast(kRandomIncrement);
    const V white = toFloat(shiftRight(seed, kOscNoiseShift)) * V::broadcast(kOscNoiseScale) -
                    V::broadcast(1.0f);
    state.low = state.low + k.coef * state.band;
    const V high = white - k.damping * state.band - state.low;
    state.band = state.band + k.coef * high;
    return k.damping * (high + state.low) + state.band;
}

// The SkewTriangle, Pulse and Sine modes of render, V::kWidth consecutive
// samples at once (V = LaneScalar is render's own loop): every edge case
// evaluated, each lane keeping its own. Returns false, doing nothing, in the
// other modes.
template <class V, OscMode kMode, bool kRing>
void renderPeriodicLanes(Oscillator& osc, float* buffer, int32_t n) {
    using P = typename V::Phase;
    const uint32_t increment = osc.increment;
    const float gain = osc.gain;
    const float wf = phaseFraction(osc.pulseWidth);
    const float dtf = phaseFraction(increment);
    const float invDtf = dtf > 0.0f ? 1.0f / dtf : 0.0f;
    const V g = V::broadcast(gain);
    const V w = V::broadcast(wf);
    const V dt = V::broadcast(dtf);
    const V invDt = V::broadcast(invDtf);
    const V one = V::broadcast(1.0f);
    const V two = V::broadcast(2.0f);
    // SkewTriangle's slopes (b unused when the peak sits at phase 0).
    const V a = V::broadcast(-gain / (1.0f - wf));
    const V b = V::broadcast(wf > 0.0f ? gain / wf : 0.0f);
    const V oneMinusDt = V::broadcast(1.0f - dtf);
    // Pulse's edge values.
    const float gOverDtf = gain * invDtf;
    const V gOverDt = V::broadcast(gOverDtf);
    const V e1 = V::broadcast(2.0f * wf * gOverDtf - gain);
    const V e2 = V::broadcast((2.0f * wf - 2.0f) * gOverDtf + gain);

    const P inc = P::broadcast(increment);
    const P edge = P::broadcast(osc.pulseWidth);
    uint32_t start[V::kWidth];
    for (int32_t j = 0; j < V::kWidth; ++j)
        start[j] = osc.phase + static_cast<uint32_t>(j) * increment;
    P phase = P::load(start);
    const P advance = P::broadcast(static_cast<uint32_t>(V::kWidth) * increment);
    const V fractionScale = V::broadcast(kPhaseFractionScale);

    auto value = [&](P ph) {
        if constexpr (kMode == OscMode::Sine) {
            const P u = invertUpperHalf(ph + P::broadcast(kOscQuarterCycle));
            const V t = toFloat(shiftRight(u, 8)) * V::broadcast(kOscSineFractionScale);
            const V x = V::broadcast(kPi) * (one + t) - V::broadcast(kThreeHalfPi);
            const V x2 = x * x;
            const V poly =
                x * (one + x2 * (V::broadcast(kSinC3) +
                                 x2 * (V::broadcast(kSinC5) + x2 * V::broadcast(kSinC7))));
            return g * poly;
        }
        const V fraction = toFloat(shiftRight(ph, 9)) * fractionScale;
        const V previousBelow = below(ph - inc, edge);  // P
        const V wrapped = below(ph, inc);               // W
        const V nowBelow = below(ph, edge);             // N
        const V rising = andNot(wrapped, nowBelow);
        const V x = fraction - w;
        V v;
        if constexpr (kMode == OscMode::SkewTriangle) {
            v = select(rising, g + b * (two * x - dt), g + a * (two * x - dt));
        } else {
            v = select(rising, g, V::broadcast(-gain));
        }
        // Most samples cross neither the edge nor the wrap: only a lane that
        // wrapped or fell below the edge can need one of the corner pieces.
        if (signBits(wrapped | andNot(nowBelow, previousBelow)) == 0) return v;
        const V passedEdge = andNot(nowBelow, andNot(wrapped, previousBelow));
        const V passedWrap = andNot(previousBelow, wrapped & nowBelow);
        const V wrapThenEdge = andNot(previousBelow, andNot(nowBelow, wrapped));
        const V edgeThenWrap = previousBelow & wrapped & nowBelow;
        V edgeValue;
        V wrapValue;
        V wrapThenEdgeValue;
        V edgeThenWrapValue;
        if constexpr (kMode == OscMode::SkewTriangle) {
            const V xd = x - dt;
            const V y = one + x - dt;
            const V tail = two * x + one - dt;
            edgeValue = g + (a * x * x - b * xd * xd) * invDt;
            wrapValue = g + (b * x * x - a * y * y - g) * invDt;
            wrapThenEdgeValue = g - (a * tail * oneMinusDt + g) * invDt;
            edgeThenWrapValue = g - (b * tail * oneMinusDt + g) * invDt;
        } else {
            edgeValue = two * (w - fraction) * gOverDt + g;
            wrapValue = two * fraction * gOverDt - g;
            wrapThenEdgeValue = e1;
            edgeThenWrapValue = e2;
        }
        v = select(passedEdge, edgeValue, v);
        v = select(passedWrap, wrapValue, v);
        v = select(wrapThenEdge, wrapThenEdgeValue, v);
        return select(edgeThenWrap, edgeThenWrapValue, v);
    };
    auto combine = [](V sample, V v) {
        if constexpr (kRing) return sample * v;
        return sample + v;
    };

    int32_t i = 0;
    for (; i + V::kWidth <= n; i += V::kWidth) {
        combine(V::load(buffer + i), value(phase)).store(buffer + i);
        phase = phase + advance;
    }
    if (i < n) {
        // The last few samples go through a padded block.
        float block[V::kWidth] = {};
        for (int32_t j = 0; i + j < n; ++j) block[j] = buffer[i + j];
        combine(V::load(block), value(phase)).store(block);
        for (int32_t j = 0; i + j < n; ++j) buffer[i + j] = block[j];
    }
    osc.phase += increment * static_cast<uint32_t>(n);
}

template <class V>
bool renderOscillatorLanes(Oscillator& osc, float* buffer, int32_t n) {
    const bool ring = (static_cast<uint32_t>(osc.flags) & kOscRingFlag) != 0;
    auto run = [&]<OscMode kMode>() {
        ring ? renderPeriodicLanes<V, kMode, true>(osc, buffer, n)
             : renderPeriodicLanes<V, kMode, false>(osc, buffer, n);
        return true;
    };
    switch (osc.mode) {
        case OscMode::SkewTriangle:
            return run.template operator()<OscMode::SkewTriangle>();
        case OscMode::Pulse:
            return run.template operator()<OscMode::Pulse>();
        case OscMode::Sine:
            return run.template operator()<OscMode::Sine>();
        default:
            return false;
    }
}

}  // namespace synth
