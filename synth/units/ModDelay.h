// ModDelay: stereo delay with read positions swept by a triangle LFO, linear
// interpolation and feedback. Serves as the channels' chorus / flanger (in
// place, with a dry part, lines of 2048) and as the global echo (reads the
// mono delay send bus, adds only the delayed signal, lines of 32768).
//
// Parameter block (each 0..128; "unit" = (mask - 1023) / 128 samples):
//   0 mix           wet = (value - 64) / 64, dry = 1 - |wet|; 64 is inert
//   1 feedback      fb = (value - 64) / 64
//   2 delay left    dL = round(value * unit) samples
//   3 delay right   dR = round(value * unit) samples
//   4 rate          LFO phase step = round(expCurve10(value / 128) * 1973915.5 * rateScale)
//   5 depth         sweep = round(value / 128 * 1023) samples
//   6 stereo phase  right LFO offset = 2 * round((value - 64) / 128 * 2^31)
//
// The right side delays by d + fraction samples, the left by one sample less,
// d being the delay plus the current sweep. The lines belong to the owner.
#pragma once

#include <cstdint>

#include "synth/lanes/Lanes.h"
#include "synth/units/RateConstants.h"
#include "synth/units/SynthMath.h"

namespace synth {

constexpr int32_t kModDelayParamCount = 7;
constexpr uint32_t kChorusLineMask = 2047;  // channel chorus lines: 2048 samples
constexpr uint32_t kEchoLineMask = 32767;   // global echo lines: 32768 samples

struct ModDelay {
    // Parameters as given: none kept, setParams derives everything at once.

    // Derived coefficients.
    float wet = 0.0f;  // 0 makes the unit inert
    float dry = 0.0f;
    float feedback = 0.0f;
    uint32_t delayLeft = 0;  // whole samples
    uint32_t delayRight = 0;
    uint32_t rate = 0;    // LFO phase step per sample; 2^32 is one cycle
    uint32_t depth = 0;   // sweep in samples
    uint32_t offset = 0;  // right LFO phase offset

    // Running state.
    float* leftLine = nullptr;  // mask + 1 floats each, owned by the caller
    float* rightLine = nullptr;
    uint32_t mask = 0;
    uint32_t writeIndex = 0;
    uint32_t phase = 0;

    // Hands the unit its two lines of mask + 1 floats (mask + 1 a power of two
    // above 1024).
    void attachLines(float* left, float* right, uint32_t lineMask);
    // Write index and LFO phase to zero, both lines cleared. Lines must be attached.
    void reset();
    // Takes kModDelayParamCount values.
    void setParams(const float* params, const RateConstants& rates);
    // Channel use: n interleaved stereo frames in place.
    void renderInPlace(float* buffer, int32_t n);
    // Global use: reads n mono send values, adds n stereo frames to the main mix.
    void renderSend(const float* send, float* mainMix, int32_t n);
};

// The swept delay over n samples, V::kWidth at a time, each computed as one
// sample alone would be. kSend reads n mono send values and adds the delayed
// signal to n stereo frames of out; otherwise n interleaved stereo frames go
// from in to out (the same buffer for the chorus) with the dry part. A run of
// samples reads only slots written before the run while it is shorter than
// the delays (the right side reads one slot further back), so each run's
// reads all go before its writes. Returns false, doing nothing, when a delay
// is too short for that; a single lane takes any delay.
template <class V, bool kSend = false>
bool renderSweptLanes(ModDelay& md, const float* in, float* out, int32_t n) {
    using P = typename V::Phase;
    constexpr int32_t kWidth = V::kWidth;
    if (kWidth > 1 && (md.delayLeft < static_cast<uint32_t>(kWidth) + 1u ||
                       md.delayRight < static_cast<uint32_t>(kWidth))) {
        return false;
    }
    const P mask = P::broadcast(md.mask);
    const P depth = P::broadcast(md.depth);
    const P delayLeft = P::broadcast(md.delayLeft);
    const P delayRightAndLag = P::broadcast(md.delayRight + 1u);
    const P offset = P::broadcast(md.offset);
    const P one = P::broadcast(1u);
    const V fractionScale = V::broadcast(kPhaseFractionScale);
    const V oneF = V::broadcast(1.0f);
    const V denormalOffset = V::broadcast(kDenormalOffset);
    const V wet = V::broadcast(md.wet);
    const V dry = V::broadcast(md.dry);
    const V fb = V::broadcast(md.feedback);
    uint32_t steps[kWidth];
    uint32_t counts[kWidth];
    for (int32_t k = 0; k < kWidth; ++k) {
        steps[k] = static_cast<uint32_t>(k) * md.rate;
        counts[k] = static_cast<uint32_t>(k);
    }
    const P laneSteps = P::load(steps);
    const P laneCounts = P::load(counts);

    // One side's delayed values: the triangle sweep's read position, its high
    // word whole samples and its low word the fraction, and the linear
    // interpolation between the two slots there.
    auto read = [&](const float* line, P u, P w, P delayAndLag) {
        const P tri = shiftLeft(u, 1) ^ topBitMask(u);
        const P d = mulHigh(tri, depth) + delayAndLag;
        const V fr = toFloat(shiftRight(tri * depth, 9)) * fractionScale;
        const P r = (w - d) & mask;
        const P r1 = (r + one) & mask;
        const V va = gather(line, r);
        return va + (oneF - fr) * (gather(line, r1) - va);
    };

    for (int32_t i = 0; i < n; i += kWidth) {
        const int32_t count = n - i < kWidth ? n - i : kWidth;
        float inL[kWidth] = {};
        float inR[kWidth] = {};
        for (int32_t k = 0; k < count; ++k) {
            inL[k] = kSend ? in[i + k] : in[2 * (i + k)];
            inR[k] = kSend ? in[i + k] : in[2 * (i + k) + 1];
        }
        const V xL = V::load(inL) + denormalOffset;
        const V xR = V::load(inR) + denormalOffset;
        const P u = P::broadcast(md.phase) + laneSteps;
        const P w = P::broadcast(md.writeIndex) + laneCounts;
        const V vR = read(md.rightLine, u + offset, w, delayRightAndLag);
        const V vL = read(md.leftLine, u, w, delayLeft);
        float newL[kWidth];
        float newR[kWidth];
        (xL + fb * vL).store(newL);
        (xR + fb * vR).store(newR);
        float outL[kWidth];
        float outR[kWidth];
        (kSend ? wet * vL : wet * vL + dry * xL).store(outL);
        (kSend ? wet * vR : wet * vR + dry * xR).store(outR);
        for (int32_t k = 0; k < count; ++k) {
            const uint32_t slot = (md.writeIndex + static_cast<uint32_t>(k)) & md.mask;
            md.rightLine[slot] = newR[k];
            md.leftLine[slot] = newL[k];
            if constexpr (kSend) {
                out[2 * (i + k)] += outL[k];
                out[2 * (i + k) + 1] += outR[k];
            } else {
                out[2 * (i + k)] = outL[k];
                out[2 * (i + k) + 1] = outR[k];
            }
        }
        md.phase += md.rate * static_cast<uint32_t>(count);
        md.writeIndex = (md.writeIndex + static_cast<uint32_t>(count)) & md.mask;
    }
    return true;
}

// The chorus: renderInPlace in lanes.
template <class V>
bool renderChorusLanes(ModDelay& md, float* buffer, int32_t n) {
    return renderSweptLanes<V>(md, buffer, buffer, n);
}

}  // namespace synth
