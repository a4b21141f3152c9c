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

// One sample of the shelf: y = b0 x + b1 x1 + b2 x2 - a1 y1 - a2 y2, the
// offset added to the input. T is float or a lane vector, so the scalar unit
// and the lanes run the same operations.
template <class T>
inline T shelfStep(T in, T offset, T b0, T b1, T b2, T a1, T a2, T& x1, T& x2, T& y1, T& y2) {
    const T x = in + offset;
    const T y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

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
    void setParams(float value, const RateConstants& rates);
    // n interleaved stereo frames in place.
    void render(float* buffer, int32_t n);
};

// Bass boosts of several channels side by side, one lane per channel side:
// each channel's coefficients and running state in lanes.
template <class V>
struct ShelfLanes {
    V b0, b1, b2, a1, a2;
    V x1, x2, y1, y2;

    ShelfLanes(BassBoost* const* boosts, int32_t channels)
        : b0(gatherShared<V>(boosts, channels, &BassBoost::b0)),
          b1(gatherShared<V>(boosts, channels, &BassBoost::b1)),
          b2(gatherShared<V>(boosts, channels, &BassBoost::b2)),
          a1(gatherShared<V>(boosts, channels, &BassBoost::a1)),
          a2(gatherShared<V>(boosts, channels, &BassBoost::a2)),
          x1(gatherSides<V>(boosts, channels, &BassBoost::x1Left, &BassBoost::x1Right)),
          x2(gatherSides<V>(boosts, channels, &BassBoost::x2Left, &BassBoost::x2Right)),
          y1(gatherSides<V>(boosts, channels, &BassBoost::y1Left, &BassBoost::y1Right)),
          y2(gatherSides<V>(boosts, channels, &BassBoost::y2Left, &BassBoost::y2Right)) {}

    V step(V in, V offset) { return shelfStep(in, offset, b0, b1, b2, a1, a2, x1, x2, y1, y2); }

    // Back into the channels' boosts; a null boost keeps nothing.
    void store(BassBoost* const* boosts, int32_t channels) const {
        float sides[4][V::kWidth];
        x1.store(sides[0]);
        x2.store(sides[1]);
        y1.store(sides[2]);
        y2.store(sides[3]);
        for (int32_t k = 0; k < channels; ++k) {
            BassBoost* b = boosts[k];
            if (b == nullptr) continue;
            b->x1Left = sides[0][2 * k], b->x1Right = sides[0][2 * k + 1];
            b->x2Left = sides[1][2 * k], b->x2Right = sides[1][2 * k + 1];
            b->y1Left = sides[2][2 * k], b->y1Right = sides[2][2 * k + 1];
            b->y2Left = sides[3][2 * k], b->y2Right = sides[3][2 * k + 1];
        }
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
