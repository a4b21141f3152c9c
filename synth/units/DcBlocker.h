// DcBlocker: first-order high-pass that removes DC (a zero at DC, a pole at
// pole, the dcCoef of the owner's RateConstants, 1 - 126 / sr). Mono in the voice, stereo in
// the channels and the global chain. Values below about 2^-42 are flushed to
// zero so a silent tail ends instead of turning denormal.
#pragma once

#include <cstdint>

#include "synth/lanes/Lanes.h"
#include "synth/units/LaneScalar.h"
#include "synth/units/SynthMath.h"

namespace synth {

// One side's running state: previous input and output. T is float in the
// unit, LaneScalar on the scalar path, a lane vector in the lanes.
template <class T>
struct DcBlockerSide {
    T xPrev;
    T yPrev;

    // One sample: y = x - xPrev + R yPrev; adding and removing the offset
    // rounds values below about 2^-42 to exactly 0.
    [[gnu::always_inline]] T step(T x, T r, T offset) {
        T y = x - xPrev + r * yPrev;
        y = (y + offset) - offset;
        xPrev = x;
        yPrev = y;
        return y;
    }
};

// The running state of both sides (mono uses the left).
template <class T>
struct DcBlockerState {
    DcBlockerSide<T> left;
    DcBlockerSide<T> right;
};

// The coefficient: the pole, the owner's dcCoef.
template <class T>
struct DcBlockerCoefs {
    T pole;
};

// One sample of one side on plain floats (tests and references).
inline float blockDc(float x, float r, DcBlockerSide<float>& side) {
    DcBlockerSide<LaneScalar> s = scalarRecord(side);
    const float y = s.step(LaneScalar{x}, LaneScalar{r}, LaneScalar{kDenormalOffset}).v;
    side = floatRecord(s);
    return y;
}

struct DcBlocker {
    DcBlockerState<float> state{};
    DcBlockerCoefs<float> coefs{};  // reset leaves it

    void reset();
    // n mono samples; in and out may be the same buffer.
    void renderMono(const float* in, float* out, int32_t n);
    // n interleaved stereo frames; in and out may be the same buffer.
    void renderStereo(const float* in, float* out, int32_t n);
};

// The left sides of the blockers (their mono state), spares repeating the last.
[[gnu::always_inline]] inline void monoSides(DcBlocker* const* blockers, int32_t lanes,
                                             DcBlockerSide<float>** sides) {
    for (int32_t j = 0; j < kMaxLanes; ++j)
        sides[j] = &blockers[j < lanes ? j : lanes - 1]->state.left;
}

// Both sides of each channel's blocker, channel k's left in lane 2k and its
// right in lane 2k + 1; spare channels repeat the last.
[[gnu::always_inline]] inline void stereoSides(DcBlocker* const* blockers, int32_t channels,
                                               DcBlockerSide<float>** sides) {
    for (int32_t k = 0; 2 * k < kMaxLanes; ++k) {
        DcBlocker* blocker = blockers[k < channels ? k : channels - 1];
        sides[2 * k] = &blocker->state.left;
        sides[2 * k + 1] = &blocker->state.right;
    }
}

// Lane version of renderMono in place: `lanes` (1..V::kWidth) blockers, blocker
// j on buffers[j], with the pole r (dcCoef). Each lane does what renderMono does.
template <class V>
void renderDcBlockerLanes(DcBlocker* const* blockers, float* const* buffers, int32_t lanes,
                          int32_t n, float r) {
    float* target[kMaxLanes];
    padLanes(buffers, lanes, target);
    DcBlockerSide<float>* sides[kMaxLanes];
    monoSides(blockers, lanes, sides);
    const V pole = V::broadcast(r);
    const V offset = V::broadcast(kDenormalOffset);
    DcBlockerSide<V> state = gatherRecord<V>(sides, lanes);
    for (int32_t i = 0; i < n; ++i) {
        const V y = state.step(gatherSample<V>(target, i), pole, offset);
        scatterSample(y, buffers, lanes, i);
    }
    scatterRecord<V>(state, sides, lanes);
}

// Lane version of renderStereo in place: `channels` (1..V::kWidth / 2)
// blockers, blocker k on the interleaved frames of buffers[k], one lane per
// side. Each lane does what renderStereo does for its side.
template <class V>
void renderDcBlockerStereoLanes(DcBlocker* const* blockers, float* const* buffers, int32_t channels,
                                int32_t n, float r) {
    float* target[kMaxLanes];
    padLanes(buffers, channels, target);
    DcBlockerSide<float>* sides[kMaxLanes];
    stereoSides(blockers, channels, sides);
    const V pole = V::broadcast(r);
    const V offset = V::broadcast(kDenormalOffset);
    DcBlockerSide<V> state = gatherRecord<V>(sides, V::kWidth);
    for (int32_t i = 0; i < n; ++i) {
        const V y = state.step(gatherFrame<V>(target, i), pole, offset);
        scatterFrame(y, buffers, channels, i);
    }
    scatterRecord<V>(state, sides, 2 * channels);
}

}  // namespace synth
