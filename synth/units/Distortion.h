// Distortion: the synth's waveshaper, one per voice (mono) and one per
// channel (interleaved stereo). Its mode selects an arctangent saturator, a
// hard clipper, a bit crusher with bit flipping, a sample-and-hold rate
// reducer, or one of the VoiceFilter modes run by two filters it owns.
//
// Parameter block (each 0..128):
//   0 mode    rounded; DistMode, taken modulo 16
//   1 drive   g = 2^((value - 32) / 16): 0.25 at 0, 1 at 32, 64 at 128
//   2 amount  output level (Saturate, Clip), step size (Crush), hold rate
//             (Decimate), cutoff (filter modes)
//   3 colour  bias (Saturate, Clip), flip mask (Crush), resonance (filter modes)
//
// Modes 5..15 run filter mode (mode - 4) on filterA (mono, and stereo modes
// 10..15 where left and right alternate through one filter state) or on
// filterA for the left and filterB for the right side (stereo modes 5..9).
#pragma once

#include <cstdint>

#include "synth/lanes/Lanes.h"
#include "synth/units/RateConstants.h"
#include "synth/units/SynthMath.h"
#include "synth/units/VoiceFilter.h"

namespace synth {

enum class DistMode : int32_t {
    Bypass = 0,
    Saturate = 1,
    Clip = 2,
    Crush = 3,
    Decimate = 4,
    // 5..15: filter modes, VoiceFilter mode = DistMode - 4
};

constexpr int32_t kDistParamCount = 4;
// The render tables have 16 entries; larger mode values wrap around.
constexpr int32_t kDistModeMask = 15;
// Modes from here on run the distortion's filters.
constexpr int32_t kDistFirstFilterMode = 5;

// The drive as given, and the Saturate and Clip modes' coefficients derived
// from it. T is float in the unit, LaneScalar on the scalar path, a lane
// vector in the lanes.
template <class T>
struct ShapeCoefs {
    T drive;
    T bias;   // Saturate, Clip: added after the drive
    T level;  // Saturate, Clip: output level
};

struct Distortion {
    // Parameters as given.
    int32_t mode = 0;  // rounded mode value; everything uses it modulo 16

    // Derived coefficients; setParams recomputes only the current mode's fields.
    ShapeCoefs<float> shape{};
    float crushScale = 0.0f;  // Crush: input scale onto the 16-bit grid of steps
    int32_t crushStep = 0;    // Crush: quantiser step on the 16-bit scale
    int32_t crushMask = 0;    // Crush: bits flipped after quantising
    uint32_t holdRate = 0;    // Decimate: accumulator step; an overflow takes a new value

    // Running state.
    uint32_t holdPhase = 0;
    float heldLeft = 0.0f;  // mono uses the left one
    float heldRight = 0.0f;
    VoiceFilter filterA;
    VoiceFilter filterB;

    // Clears the hold state and both filters.
    void reset();
    // Takes kDistParamCount values; once per control frame.
    void setParams(const float* params, const RateConstants& rates);
    // In place on n mono samples.
    void renderMono(float* buffer, int32_t n);
    // In place on n interleaved stereo frames (2n floats).
    void renderStereo(float* buffer, int32_t n);
};

// The Saturate and Clip modes on one value or a lane of values: v driven
// and biased, then saturated or clipped (min(1, max(-1, v)) as std::min and
// std::max pick, NaN included) and scaled by the level.
template <class V>
[[gnu::always_inline]] inline V saturateStep(V x, const ShapeCoefs<V>& k) {
    return approxAtanStep(x * k.drive + k.bias) * k.level;
}
template <class V>
[[gnu::always_inline]] inline V clipStep(V x, const ShapeCoefs<V>& k) {
    return minimum(V::broadcast(1.0f), maximum(V::broadcast(-1.0f), x * k.drive + k.bias)) *
           k.level;
}

// The Saturate and Clip modes of renderMono and renderStereo: count
// consecutive values in place, V::kWidth at a time. Returns false, doing
// nothing, in the other modes.
template <class V>
bool shapeLanes(const Distortion& d, float* values, int32_t count) {
    const DistMode mode = static_cast<DistMode>(d.mode & kDistModeMask);
    if (mode != DistMode::Saturate && mode != DistMode::Clip) return false;
    const ShapeCoefs<V> k = broadcastRecord<V>(d.shape);
    auto shape = [&](V x) {
        return mode == DistMode::Saturate ? saturateStep(x, k) : clipStep(x, k);
    };
    int32_t i = 0;
    for (; i + V::kWidth <= count; i += V::kWidth) shape(V::load(values + i)).store(values + i);
    if (i < count) {
        // The last few values go through a padded block.
        float block[V::kWidth] = {};
        for (int32_t j = 0; i + j < count; ++j) block[j] = values[i + j];
        shape(V::load(block)).store(block);
        for (int32_t j = 0; i + j < count; ++j) values[i + j] = block[j];
    }
    return true;
}

}  // namespace synth
