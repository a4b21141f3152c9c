// ToneCut: the global chain's low and high cut on each side of the main mix:
// a one-pole high-pass (y = x - s, s += y * low) and after it a one-pole
// low-pass (h += (y - h) * high). A high coefficient of exactly 1 passes y
// through and leaves the low-pass state alone.
//
// Coefficients (the engine's, from the global bytes 0..127):
//   low   ((lowCut + 1) / 128)^2
//   high  ((highCut + 1) / 128)^2
#pragma once

#include "synth/units/LaneScalar.h"

namespace synth {

// One side's running state.
template <class T>
struct ToneCutSide {
    T low;   // the high-pass's follower
    T high;  // the low-pass's output

    // One sample, for one side (LaneScalar) or sides in lanes.
    template <bool kHighCut>
    [[gnu::always_inline]] T step(T x, T lowCoef, T highCoef) {
        const T y = x - low;
        low = low + y * lowCoef;
        if constexpr (kHighCut) {
            high = high + (y - high) * highCoef;
            return high;
        } else {
            return y;
        }
    }
};

template <class T>
struct ToneCutCoefs {
    T low;
    T high;  // exactly 1 skips the low-pass
};

// Both sides and their coefficients. Zero coefficients, until the engine's
// globals are set, keep the output silent.
struct ToneCut {
    ToneCutCoefs<float> coefs{};
    ToneCutSide<float> left{};
    ToneCutSide<float> right{};

    // Forced inline: the AVX lane kernels call it (see Lanes.h).
    [[gnu::always_inline]] bool highCut() const { return coefs.high != 1.0f; }
};

}  // namespace synth
