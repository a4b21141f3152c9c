// BassBoost: the channel's low shelf, a biquad raising everything below
// 150 Hz by A^2 with A = 2^(value / 128) (x2 at 64, about x3.96 at 127) and
// passing high frequencies at 1. Value 0 switches it off: render then leaves
// the signal and its own histories untouched, and resumes from them later.
#pragma once

#include <cstdint>

#include "synth/lanes/Lanes.h"
#include "synth/units/DcBlocker.h"
#include "synth/units/RateConstants.h"
#include "synth/units/SynthMath.h"

namespace synth {

// The shelf's coefficients (a0 normalised to 1).
template <class T>
struct ShelfCoefs {
    T b0;
    T b1;
    T b2;
    T a1;
    T a2;
};

// One side's running state: its last two inputs and outputs.
template <class T>
struct ShelfSide {
    T x1;
    T x2;
    T y1;
    T y2;

    // One sample: y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2, the offset added
    // to the input. T is LaneScalar or a lane vector, so the scalar unit and
    // the lanes run the same operations.
    [[gnu::always_inline]] T step(T in, const ShelfCoefs<T>& c, T offset) {
        const T x = in + offset;
        const T y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }
};

struct BassBoost {
    // Parameters as given.
    bool enabled = false;  // round(value) != 0

    ShelfCoefs<float> coefs{};
    ShelfSide<float> left{};
    ShelfSide<float> right{};

    // Histories to zero (nothing else needs resetting).
    void reset();
    // One value 0..128; once per control frame.
    void setParams(float value, const RateConstants& rates);
    // n interleaved stereo frames in place.
    void render(float* buffer, int32_t n);
};

// Bass boosts of several channels side by side, one lane per channel side:
// lane 2k is boost k's left side, 2k + 1 its right, both with boost k's
// coefficients; channels past the last used one repeat it.
template <class V>
struct ShelfLanes {
    ShelfCoefs<V> coefs;
    ShelfSide<V> state;

    [[gnu::always_inline]] ShelfLanes(BassBoost* const* boosts, int32_t channels) {
        const ShelfCoefs<float>* coefPointers[kMaxLanes] = {};
        const ShelfSide<float>* sidePointers[kMaxLanes] = {};
        for (int32_t k = 0; 2 * k < kMaxLanes; ++k) {
            const BassBoost* boost = boosts[k < channels ? k : channels - 1];
            coefPointers[2 * k] = coefPointers[2 * k + 1] = &boost->coefs;
            sidePointers[2 * k] = &boost->left;
            sidePointers[2 * k + 1] = &boost->right;
        }
        coefs = gatherRecord<V>(coefPointers, kMaxLanes);
        state = gatherRecord<V>(sidePointers, kMaxLanes);
    }

    [[gnu::always_inline]] V step(V in, V offset) { return state.step(in, coefs, offset); }

    // Back into the channels' boosts; a null boost keeps nothing.
    [[gnu::always_inline]] void store(BassBoost* const* boosts, int32_t channels) const {
        ShelfSide<float>* sides[kMaxLanes] = {};
        bool kept[kMaxLanes] = {};
        for (int32_t k = 0; k < channels; ++k) {
            BassBoost* boost = boosts[k];
            sides[2 * k] = boost != nullptr ? &boost->left : nullptr;
            sides[2 * k + 1] = boost != nullptr ? &boost->right : nullptr;
            kept[2 * k] = kept[2 * k + 1] = boost != nullptr;
        }
        scatterRecord<V>(state, sides, 2 * channels, kept);
    }
};

// Lane version of render: `channels` (1..V::kWidth / 2) enabled boosts, boost
// k on the interleaved frames of buffers[k], one lane per side, each with its
// channel's coefficients. Each lane does what render does for its side.
template <class V>
void renderBassBoostLanes(BassBoost* const* boosts, float* const* buffers, int32_t channels,
                          int32_t n) {
    float* target[kMaxLanes];
    padLanes(buffers, channels, target);
    const V offset = V::broadcast(kDenormalOffset);
    ShelfLanes<V> shelf(boosts, channels);
    for (int32_t i = 0; i < n; ++i) {
        scatterFrame(shelf.step(gatherFrame<V>(target, i), offset), buffers, channels, i);
    }
    shelf.store(boosts, channels);
}

// A channel's DC blocker and then its bass boost in one lane loop, the boost
// a sample behind so the two recursions overlap: `channels` (1..V::kWidth / 2)
// blockers and boosts, channel k on the interleaved frames of buffers[k]. A
// null boost leaves its channel with the DC blocker alone. Each lane does
// what DcBlocker::renderStereo and then BassBoost::render do for its side.
template <class V>
void renderDcThenBassLanes(DcBlocker* const* blockers, BassBoost* const* boosts,
                           float* const* buffers, int32_t channels, int32_t n, float r) {
    float* target[kMaxLanes];
    padLanes(buffers, channels, target);
    // Channels without a boost compute with another channel's and keep nothing.
    BassBoost* some = nullptr;
    for (int32_t k = 0; k < channels; ++k) some = some != nullptr ? some : boosts[k];
    BassBoost* units[kMaxLanes];
    bool boosted[kMaxLanes] = {};
    for (int32_t k = 0; k < channels; ++k) {
        units[k] = boosts[k] != nullptr ? boosts[k] : some;
        boosted[2 * k] = boosted[2 * k + 1] = boosts[k] != nullptr;
    }
    const V boostedLanes = laneMask<V>(boosted, 2 * channels);
    const V pole = V::broadcast(r);
    const V offset = V::broadcast(kDenormalOffset);
    DcBlockerSide<float>* sides[kMaxLanes];
    stereoSides(blockers, channels, sides);
    DcBlockerSide<V> dc = gatherRecord<V>(sides, V::kWidth);
    ShelfLanes<V> shelf(units, channels);
    V blocked = offset;
    for (int32_t i = 0; i < n + 1; ++i) {
        const V boostIn = blocked;
        if (i < n) blocked = dc.step(gatherFrame<V>(target, i), pole, offset);
        if (i >= 1) {
            const V y = shelf.step(boostIn, offset);
            scatterFrame(select(boostedLanes, y, boostIn), buffers, channels, i - 1);
        }
    }
    scatterRecord<V>(dc, sides, 2 * channels);
    shelf.store(boosts, channels);
}

}  // namespace synth
