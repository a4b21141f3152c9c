// Reverb: the engine's global reverberator. Reads the mono reverb send bus
// and adds a stereo reverberation to the main mix. Each side is a bank of four
// damped feedback combs in parallel (inputs alternating in sign, so the direct
// path cancels), two all-passes in series and a one-pole output high-pass.
// Left and right use slightly different line lengths, which decorrelates them.
//
// The line lengths are given in samples at 44.1 kHz. At other rates they are
// scaled to the rate, so the combs resonate at the same pitches and echo at
// the same times (with the 44.1 kHz lengths the combs' peaks move: a held
// note then lands on one side's peaks and that side grows loud). Gains per
// pass stay, so the tail decays in the same time; the one-pole filters are
// matched to the rate so they cut at the same frequencies.
//
// Parameter block (each 0..128):
//   0 decay       t = (64 / (value + 1))^2; comb and all-pass gains are their
//                 base gains to the power t (per pass through a line)
//   1 brightness  comb damping a = value / 128 at 44.1 kHz (1 = no damping)
//   2 low cut     output high-pass b = (value / 128)^4 at 44.1 kHz (0 = off)
//   3 input gain  value / 128
//
// The lines (reverbLineFloats(rate) floats, at most kReverbMaxLineFloats)
// belong to the owner and are attached once; the unit only holds a pointer
// into them.
#pragma once

#include <cstdint>

#include "synth/lanes/Lanes.h"
#include "synth/units/RateConstants.h"
#include "synth/units/SynthMath.h"

namespace synth {

constexpr int32_t kReverbParamCount = 4;
constexpr int32_t kReverbCombCount = 4;
constexpr int32_t kReverbAllpassCount = 2;
constexpr int32_t kReverbCombLengthsLeft[kReverbCombCount] = {1309, 1635, 1811, 1926};
constexpr int32_t kReverbCombLengthsRight[kReverbCombCount] = {1327, 1631, 1833, 1901};
constexpr int32_t kReverbAllpassLengthsLeft[kReverbAllpassCount] = {220, 74};
constexpr int32_t kReverbAllpassLengthsRight[kReverbAllpassCount] = {205, 77};
// All twelve lines, left side first, each side combs 1..4 then all-passes 1, 2.
constexpr int32_t kReverbLineFloats = 13949;

// The lengths' reference rate, and the highest rate they are scaled to (above
// it the lines keep that rate's lengths and the gains make up the difference).
constexpr int32_t kReverbReferenceRate = 44100;
constexpr int32_t kReverbMaxRate = 192000;

// A 44.1 kHz line length at rate, rounded to the nearest sample.
constexpr int32_t reverbLineLength(int32_t length, int32_t sampleRate) {
    const int64_t rate = sampleRate < 1                ? 1
                         : sampleRate > kReverbMaxRate ? kReverbMaxRate
                                                       : sampleRate;
    const int64_t scaled =
        (int64_t{length} * rate + kReverbReferenceRate / 2) / kReverbReferenceRate;
    return scaled < 1 ? 1 : static_cast<int32_t>(scaled);
}

// Floats the twelve lines take at rate.
constexpr int32_t reverbLineFloats(int32_t sampleRate) {
    int32_t total = 0;
    for (int32_t k = 0; k < kReverbCombCount; ++k) {
        total += reverbLineLength(kReverbCombLengthsLeft[k], sampleRate) +
                 reverbLineLength(kReverbCombLengthsRight[k], sampleRate);
    }
    for (int32_t k = 0; k < kReverbAllpassCount; ++k) {
        total += reverbLineLength(kReverbAllpassLengthsLeft[k], sampleRate) +
                 reverbLineLength(kReverbAllpassLengthsRight[k], sampleRate);
    }
    return total;
}
constexpr int32_t kReverbMaxLineFloats = reverbLineFloats(kReverbMaxRate);
static_assert(reverbLineFloats(kReverbReferenceRate) == kReverbLineFloats);

// The combs of both sides run side by side, left 1..4 then right 1..4, their
// inputs alternating in sign so the direct path cancels in each side's sum.
constexpr int32_t kReverbCombLanes = 2 * kReverbCombCount;
constexpr float kReverbCombSigns[kReverbCombLanes] = {1.0f, -1.0f, 1.0f, -1.0f,
                                                      1.0f, -1.0f, 1.0f, -1.0f};
constexpr float kSmallestNormal = 0x1p-126f;

// One side's lines and running state.
struct ReverbSide {
    float* comb[kReverbCombCount] = {};
    float* allpass[kReverbAllpassCount] = {};
    int32_t combLength[kReverbCombCount] = {};
    int32_t allpassLength[kReverbAllpassCount] = {};
    int32_t combIndex[kReverbCombCount] = {};
    int32_t allpassIndex[kReverbAllpassCount] = {};
    float combState[kReverbCombCount] = {};  // damping low-pass of each comb
    float lowCutState = 0.0f;                // low-pass whose difference is the output high-pass
};

struct Reverb {
    // Parameters as given: none kept, setParams derives everything at once.

    // Derived coefficients.
    float combFeedback[kReverbCombCount] = {};
    float allpassGain[kReverbAllpassCount] = {};
    float inGain = 0.0f;
    float damping = 0.0f;  // a
    float lowCut = 0.0f;   // b

    // Line layout, fixed by attachLines.
    float* lines = nullptr;  // lineFloats floats owned by the caller
    int32_t lineFloats = 0;
    // 44100 / the rate the lines are laid out for: the filters' rate ratio.
    double filterRatio = 1.0;
    // (rate the lines are scaled to) / (sample rate): what a pass's gain is
    // raised by, 1 up to kReverbMaxRate.
    float passScale = 1.0f;

    // Running state.
    ReverbSide left;
    ReverbSide right;

    // Hands the unit its lines for the rate: reverbLineFloats(sampleRate)
    // floats owned by the caller. Without a rate: the 44.1 kHz lines.
    void attachLines(float* lines, int32_t sampleRate = kReverbReferenceRate);
    // Everything to zero, coefficients and lines included. Lines must be attached.
    void reset();
    // Lines, indices and filter states to zero; coefficients stay.
    void clearState();
    // Takes kReverbParamCount values; new values act from the next sample.
    // The rate is the one the lines were attached for.
    void setParams(const float* params);
    // Kept for callers that hold the engine's rate constants.
    void setParams(const float* params, const RateConstants&) { setParams(params); }
    // Reads n send values and adds n stereo frames to the interleaved main mix.
    // A block that stored a subnormal value into a line or a filter state
    // clears the state after it, silencing the tail at once.
    void render(const float* send, float* mainMix, int32_t n);

    // render in parts, for a caller that runs the output high-pass beside
    // other units: renderDiffusion runs the combs and all-passes over n
    // samples and leaves each side's high-pass input in left and right;
    // highPassStep then gives one side's output for one of those values; and
    // after the block, endBlock clears the state if renderDiffusion or a
    // high-pass step stored a subnormal value (either returned true).
    bool renderDiffusion(const float* send, float* left, float* right, int32_t n);
    // h is the side's lowCutState, kept by the caller while it steps.
    bool highPassStep(float v, float& h, float& out) const {
        h = h + lowCut * (v - h);
        out = v - h;
        return isSubnormal(h);
    }
    void endBlock(bool tiny) {
        if (tiny) clearState();
    }
};

// The comb bank over count samples in which no comb's line wraps: comb k
// reads its delayed values from at[k][0..count) and stores its new states over
// them; state holds the eight damping states, feedback the eight comb gains.
// Leaves each side's comb sum per sample in sumLeft and sumRight and returns
// whether a stored state was subnormal. The scalar path runs it one comb at a
// time (V = LaneScalar).
template <class V>
bool renderCombLanes(const float* send, float inGain, float damping, const float* feedback,
                     float* state, float* const* at, float* sumLeft, float* sumRight,
                     int32_t count) {
    constexpr int32_t kVectors = kReverbCombLanes / V::kWidth;
    V m[kVectors];
    V gain[kVectors];
    V sign[kVectors];
    for (int32_t q = 0; q < kVectors; ++q) {
        m[q] = V::load(state + q * V::kWidth);
        gain[q] = V::load(feedback + q * V::kWidth);
        sign[q] = V::load(kReverbCombSigns + q * V::kWidth);
    }
    const V a = V::broadcast(damping);
    const V zero = V::broadcast(0.0f);
    const V smallestNormal = V::broadcast(kSmallestNormal);
    V tiny = zero;
    int32_t i = 0;
    // Whole groups of V::kWidth samples: each comb's delayed values load as a
    // row and transpose into one vector per sample; the new states transpose
    // back into rows, which store in one piece and sum into the sides.
    for (; i + V::kWidth <= count; i += V::kWidth) {
        V rows[kVectors][V::kWidth];
        for (int32_t q = 0; q < kVectors; ++q) {
            for (int32_t j = 0; j < V::kWidth; ++j) rows[q][j] = V::load(at[q * V::kWidth + j] + i);
            V::transpose(rows[q]);
        }
        for (int32_t s = 0; s < V::kWidth; ++s) {
            const V x = V::broadcast(send[i + s] * inGain + kDenormalOffset);
            for (int32_t q = 0; q < kVectors; ++q) {
                m[q] = m[q] + a * (x * sign[q] + gain[q] * rows[q][s] - m[q]);
                const V size = absolute(m[q]);
                tiny = tiny | (lessThan(zero, size) & lessThan(size, smallestNormal));
                rows[q][s] = m[q];
            }
        }
        V combs[kReverbCombLanes];
        for (int32_t q = 0; q < kVectors; ++q) {
            V::transpose(rows[q]);
            for (int32_t j = 0; j < V::kWidth; ++j) {
                rows[q][j].store(at[q * V::kWidth + j] + i);
                combs[q * V::kWidth + j] = rows[q][j];
            }
        }
        (((combs[0] + combs[1]) + combs[2]) + combs[3]).store(sumLeft + i);
        (((combs[4] + combs[5]) + combs[6]) + combs[7]).store(sumRight + i);
    }
    for (; i < count; ++i) {
        const V x = V::broadcast(send[i] * inGain + kDenormalOffset);
        float values[kReverbCombLanes];
        for (int32_t q = 0; q < kVectors; ++q) {
            const V z = gatherSample<V>(at + q * V::kWidth, i);
            m[q] = m[q] + a * (x * sign[q] + gain[q] * z - m[q]);
            const V size = absolute(m[q]);
            tiny = tiny | (lessThan(zero, size) & lessThan(size, smallestNormal));
            m[q].store(values + q * V::kWidth);
        }
        for (int32_t k = 0; k < kReverbCombLanes; ++k) at[k][i] = values[k];
        sumLeft[i] = values[0] + values[1] + values[2] + values[3];
        sumRight[i] = values[4] + values[5] + values[6] + values[7];
    }
    for (int32_t q = 0; q < kVectors; ++q) m[q].store(state + q * V::kWidth);
    float flags[V::kWidth];
    tiny.store(flags);
    bool any = false;
    for (float flag : flags) any = any || flag != 0.0f;
    return any;
}

}  // namespace synth
