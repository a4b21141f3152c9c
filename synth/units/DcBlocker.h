// DcBlocker: first-order high-pass that removes DC (a zero at DC, a pole at
// pole, the dcCoef of the owner's RateConstants, 1 - 126 / sr). Mono in the voice, stereo in
// the channels and the global chain. Values below about 2^-42 are flushed to
// zero so a silent tail ends instead of turning denormal.
#pragma once

#include <cstdint>

#include "synth/lanes/Lanes.h"
#include "synth/units/SynthMath.h"

namespace synth {

// One sample: y = x - xPrev + R yPrev; adding and removing the offset rounds
// values below about 2^-42 to exactly 0. T is float or a lane vector, so the
// scalar units and the lanes run the same operations.
template <class T>
inline T blockDcStep(T x, T r, T offset, T& xPrev, T& yPrev) {
    T y = x - xPrev + r * yPrev;
    y = (y + offset) - offset;
    xPrev = x;
    yPrev = y;
    return y;
}

inline float blockDc(float x, float r, float& xPrev, float& yPrev) {
    return blockDcStep(x, r, kDenormalOffset, xPrev, yPrev);
}

struct DcBlocker {
    // Running state: previous input and output per side (mono uses the left).
    float xPrevLeft = 0.0f;
    float yPrevLeft = 0.0f;
    float xPrevRight = 0.0f;
    float yPrevRight = 0.0f;
    // The pole, the owner's dcCoef; reset leaves it.
    float pole = 0.0f;

    void reset();
    // n mono samples; in and out may be the same buffer.
    void renderMono(const float* in, float* out, int32_t n);
    // n interleaved stereo frames; in and out may be the same buffer.
    void renderStereo(const float* in, float* out, int32_t n);
};

// Lane version of renderMono in place: `lanes` (1..V::kWidth) blockers, blocker
// j on buffers[j], with the pole r (dcCoef). Each lane does what renderMono does.
template <class V>
void renderDcBlockerLanes(DcBlocker* const* blockers, float* const* buffers, int32_t lanes,
                          int32_t n, float r) {
    float* target[kMaxLanes];
    padLanes(buffers, lanes, target);
    const V pole = V::broadcast(r);
    const V offset = V::broadcast(kDenormalOffset);
    V xPrev = gatherMember<V>(blockers, lanes, &DcBlocker::xPrevLeft);
    V yPrev = gatherMember<V>(blockers, lanes, &DcBlocker::yPrevLeft);
    for (int32_t i = 0; i < n; ++i) {
        const V y = blockDcStep(gatherSample<V>(target, i), pole, offset, xPrev, yPrev);
        scatterSample(y, buffers, lanes, i);
    }
    scatterMember(xPrev, blockers, lanes, &DcBlocker::xPrevLeft);
    scatterMember(yPrev, blockers, lanes, &DcBlocker::yPrevLeft);
}

// Lane version of renderStereo in place: `channels` (1..V::kWidth / 2)
// blockers, blocker k on the interleaved frames of buffers[k], one lane per
// side. Each lane does what renderStereo does for its side.
template <class V>
void renderDcBlockerStereoLanes(DcBlocker* const* blockers, float* const* buffers, int32_t channels,
                                int32_t n, float r) {
    float* target[kMaxLanes];
    padLanes(buffers, channels, target);
    const V pole = V::broadcast(r);
    const V offset = V::broadcast(kDenormalOffset);
    V xPrev = gatherSides<V>(blockers, channels, &DcBlocker::xPrevLeft, &DcBlocker::xPrevRight);
    V yPrev = gatherSides<V>(blockers, channels, &DcBlocker::yPrevLeft, &DcBlocker::yPrevRight);
    for (int32_t i = 0; i < n; ++i) {
        const V y = blockDcStep(gatherFrame<V>(target, i), pole, offset, xPrev, yPrev);
        scatterFrame(y, buffers, channels, i);
    }
    scatterSides(xPrev, blockers, channels, &DcBlocker::xPrevLeft, &DcBlocker::xPrevRight);
    scatterSides(yPrev, blockers, channels, &DcBlocker::yPrevLeft, &DcBlocker::yPrevRight);
}

}  // namespace synth
