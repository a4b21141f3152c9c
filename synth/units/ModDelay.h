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

#include "synth/units/Lanes.h"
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
    void setParams(const float* params);
    // Channel use: n interleaved stereo frames in place.
    void renderInPlace(float* buffer, int32_t n);
    // Global use: reads n mono send values, adds n stereo frames to the main mix.
    void renderSend(const float* send, float* mainMix, int32_t n);
};

// Lane version of renderInPlace: `channels` (1..V::kWidth / 2) sounding
// choruses (wet != 0), chorus k on the interleaved frames of buffers[k], one
// lane per side with the side's own line, delay and LFO phase. Each lane does
// what renderInPlace does for its side: the sweep from the 64-bit product of
// triangle and depth, the same reads, the same writes after them.
template <class V>
void renderChorusLanes(ModDelay* const* choruses, float* const* buffers, int32_t channels,
                       int32_t n) {
    using P = typename V::Phase;
    constexpr int32_t kWidth = V::kWidth;
    float* target[kMaxLanes];
    padLanes(buffers, channels, target);
    const int32_t used = 2 * channels;

    float* lines[kWidth];
    uint32_t masks[kWidth];
    uint32_t delays[kWidth];
    uint32_t lags[kWidth];
    uint32_t depths[kWidth];
    uint32_t rates[kWidth];
    uint32_t phases[kWidth];
    uint32_t writeIndices[kWidth];
    for (int32_t k = 0; 2 * k < kWidth; ++k) {
        const ModDelay& chorus = *choruses[k < channels ? k : channels - 1];
        for (int32_t side = 0; side < 2; ++side) {
            const int32_t j = 2 * k + side;
            const bool right = side == 1;
            lines[j] = right ? chorus.rightLine : chorus.leftLine;
            masks[j] = chorus.mask;
            delays[j] = right ? chorus.delayRight : chorus.delayLeft;
            // The right side reads one slot further back, at its LFO offset.
            lags[j] = right ? 1u : 0u;
            depths[j] = chorus.depth;
            rates[j] = chorus.rate;
            phases[j] = right ? chorus.phase + chorus.offset : chorus.phase;
            writeIndices[j] = chorus.writeIndex;
        }
    }
    const P mask = P::load(masks);
    const P delay = P::load(delays);
    const P lag = P::load(lags);
    const P depth = P::load(depths);
    const P rate = P::load(rates);
    const P one = P::broadcast(1u);
    P phase = P::load(phases);
    P w = P::load(writeIndices);
    const V wet = gatherShared<V>(choruses, channels, &ModDelay::wet);
    const V dry = gatherShared<V>(choruses, channels, &ModDelay::dry);
    const V feedback = gatherShared<V>(choruses, channels, &ModDelay::feedback);
    const V offset = V::broadcast(kDenormalOffset);
    const V fractionScale = V::broadcast(kPhaseFractionScale);
    const V unit = V::broadcast(1.0f);

    uint32_t readAt[kWidth];
    uint32_t nextAt[kWidth];
    uint32_t writeAt[kWidth];
    float a[kWidth];
    float b[kWidth];
    float written[kWidth];
    for (int32_t i = 0; i < n; ++i) {
        const V x = gatherFrame<V>(target, i) + offset;
        // Triangle over the LFO cycle; the product's high word is the whole
        // sweep, the low word its fraction.
        const P doubled = shiftLeft(phase, 1);
        const P triangle = doubled ^ topBitMask(phase);
        P high;
        P low;
        multiplyWide(triangle, depth, high, low);
        const V fraction = toFloat(shiftRight(low, 9)) * fractionScale;
        const P r = (w - (high + delay) - lag) & mask;
        r.store(readAt);
        ((r + one) & mask).store(nextAt);
        w.store(writeAt);
        for (int32_t j = 0; j < kWidth; ++j) {
            a[j] = lines[j][readAt[j]];
            b[j] = lines[j][nextAt[j]];
        }
        const V va = V::load(a);
        const V v = va + (unit - fraction) * (V::load(b) - va);
        (x + feedback * v).store(written);
        for (int32_t j = 0; j < used; ++j) lines[j][writeAt[j]] = written[j];
        scatterFrame(wet * v + dry * x, buffers, channels, i);
        phase = phase + rate;
        w = (w + one) & mask;
    }

    phase.store(phases);
    w.store(writeIndices);
    for (int32_t k = 0; k < channels; ++k) {
        choruses[k]->phase = phases[2 * k];
        choruses[k]->writeIndex = writeIndices[2 * k];
    }
}

}  // namespace synth
