#include "synth/units/Reverb.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>

#include "synth/units/LaneScalar.h"
#include "synth/units/RateConstants.h"
#include "synth/units/SynthMath.h"

namespace synth {

namespace {

// Base gains per sample at decay 63 (t = 1); the decay raises them to the power t.
constexpr float kCombBaseGains[kReverbCombCount] = {0.96638459f, 0.95818639f, 0.95378393f,
                                                    0.95093316f};
constexpr float kAllpassBaseGains[kReverbAllpassCount] = {0.99426007f, 0.99804473f};
constexpr float kDecayCentre = 64.0f;
constexpr float kParamScale = 1.0f / 128.0f;

constexpr int32_t sumOf(const int32_t* values, int32_t count) {
    int32_t sum = 0;
    for (int32_t i = 0; i < count; ++i) sum += values[i];
    return sum;
}
static_assert(sumOf(kReverbCombLengthsLeft, kReverbCombCount) +
                      sumOf(kReverbAllpassLengthsLeft, kReverbAllpassCount) +
                      sumOf(kReverbCombLengthsRight, kReverbCombCount) +
                      sumOf(kReverbAllpassLengthsRight, kReverbAllpassCount) ==
                  kReverbLineFloats,
              "the line block holds exactly the twelve lines");

// Lays out one side's lines for the rate from base on; returns the first float after them.
float* layOutSide(ReverbSide& side, float* base, const int32_t* combLengths,
                  const int32_t* allpassLengths, int32_t sampleRate) {
    for (int32_t k = 0; k < kReverbCombCount; ++k) {
        side.comb[k] = base;
        side.combLength[k] = reverbLineLength(combLengths[k], sampleRate);
        base += side.combLength[k];
    }
    for (int32_t k = 0; k < kReverbAllpassCount; ++k) {
        side.allpass[k] = base;
        side.allpassLength[k] = reverbLineLength(allpassLengths[k], sampleRate);
        base += side.allpassLength[k];
    }
    return base;
}

// A one-pole coefficient given for 44.1 kHz, moved to another rate with its
// pole where it was in time (a plain scaling by the rate overshoots 1 below
// 44.1 kHz); unchanged at 44.1 kHz.
float matchPole(float coefficient, double ratio) {
    if (ratio == 1.0) return coefficient;
    return static_cast<float>(1.0 - std::pow(1.0 - static_cast<double>(coefficient), ratio));
}

void clearSide(ReverbSide& side) {
    std::fill(std::begin(side.combIndex), std::end(side.combIndex), 0);
    std::fill(std::begin(side.allpassIndex), std::end(side.allpassIndex), 0);
    std::fill(std::begin(side.combState), std::end(side.combState), 0.0f);
    side.lowCutState = 0.0f;
}

// 1 when v is subnormal, for OR-ing up in loops.
inline uint32_t subnormal(float v) {
    return isSubnormal(v) ? 1u : 0u;
}

constexpr int32_t kCombLanes = kReverbCombLanes;
// Samples the reverb runs as one piece, each stage over the whole piece
// before the next.
constexpr int32_t kPiece = 128;

// Calls run(offset, index, count) for the runs of count samples that a ring
// line of the given length holds from index on without wrapping, together
// covering samples 0..total-1 of a piece. Returns the index after them.
template <class Run>
int32_t forEachRun(int32_t index, int32_t length, int32_t total, Run run) {
    for (int32_t done = 0; done < total;) {
        const int32_t count = std::min(total - done, length - index);
        run(done, index, count);
        done += count;
        index = index + count == length ? 0 : index + count;
    }
    return index;
}

// The eight combs over count samples. Leaves each side's comb sum per sample
// in sumLeft and sumRight and returns whether a value stored into a line was
// subnormal.
bool renderCombs(Reverb& r, const float* send, float* sumLeft, float* sumRight, int32_t count) {
    ReverbSide* sides[2] = {&r.left, &r.right};
    auto side = [&](int32_t k) -> ReverbSide& { return *sides[k / kReverbCombCount]; };
    float feedback[kCombLanes];
    float m[kCombLanes];
    for (int32_t k = 0; k < kCombLanes; ++k) {
        feedback[k] = r.combFeedback[k % kReverbCombCount];
        m[k] = side(k).combState[k % kReverbCombCount];
    }
    const LaneKernels* lanes = laneKernels();
    const auto combs = lanes != nullptr ? lanes->reverbCombs : &renderCombLanes<LaneScalar>;
    bool tiny = false;
    // In runs that end where the next line wraps.
    for (int32_t done = 0; done < count;) {
        int32_t run = count - done;
        float* at[kCombLanes];
        for (int32_t k = 0; k < kCombLanes; ++k) {
            const ReverbSide& s = side(k);
            const int32_t c = k % kReverbCombCount;
            at[k] = s.comb[c] + s.combIndex[c];
            run = std::min(run, s.combLength[c] - s.combIndex[c]);
        }
        const float* in = send + done;
        tiny |=
            combs(in, r.inGain, r.damping, feedback, m, at, sumLeft + done, sumRight + done, run);
        for (int32_t k = 0; k < kCombLanes; ++k) {
            ReverbSide& s = side(k);
            const int32_t c = k % kReverbCombCount;
            s.combIndex[c] += run;
            if (s.combIndex[c] == s.combLength[c]) s.combIndex[c] = 0;
        }
        done += run;
    }
    for (int32_t k = 0; k < kCombLanes; ++k) side(k).combState[k % kReverbCombCount] = m[k];
    return tiny;
}

// One all-pass over count samples of a side, in place. Within a run that does
// not wrap, each sample reads a value written at least a line length earlier,
// so the samples of a run do not depend on one another. Returns whether a
// value stored into the line was subnormal.
bool renderAllpass(ReverbSide& side, int32_t k, float g, float* values, int32_t count) {
    uint32_t tiny = 0;
    side.allpassIndex[k] = forEachRun(side.allpassIndex[k], side.allpassLength[k], count,
                                      [&](int32_t offset, int32_t index, int32_t run) {
                                          float* line = side.allpass[k] + index;
                                          float* v = values + offset;
                                          for (int32_t i = 0; i < run; ++i) {
                                              const float z = line[i];
                                              const float w = v[i] + g * z;
                                              line[i] = w;
                                              tiny |= subnormal(w);
                                              v[i] = z - g * w;
                                          }
                                      });
    return tiny != 0;
}

// Both sides' output high-pass over count samples, added to the interleaved
// main mix. Returns whether a high-pass state was subnormal.
bool renderLowCut(Reverb& r, const float* left, const float* right, float* out, int32_t count) {
    float hL = r.left.lowCutState;
    float hR = r.right.lowCutState;
    bool tiny = false;
    for (int32_t i = 0; i < count; ++i) {
        // The sides share nothing, so each one's recursion overlaps the other's.
        float outL;
        float outR;
        tiny |= r.highPassStep(left[i], hL, outL);
        tiny |= r.highPassStep(right[i], hR, outR);
        out[2 * i] += outL;
        out[2 * i + 1] += outR;
    }
    r.left.lowCutState = hL;
    r.right.lowCutState = hR;
    return tiny;
}

}  // namespace

void Reverb::attachLines(float* lineBlock, int32_t sampleRate) {
    lines = lineBlock;
    lineFloats = reverbLineFloats(sampleRate);
    const int32_t rate = std::max(sampleRate, 1);
    filterRatio = static_cast<double>(kReverbReferenceRate) / rate;
    passScale = static_cast<float>(static_cast<double>(std::min(rate, kReverbMaxRate)) / rate);
    float* next =
        layOutSide(left, lines, kReverbCombLengthsLeft, kReverbAllpassLengthsLeft, sampleRate);
    layOutSide(right, next, kReverbCombLengthsRight, kReverbAllpassLengthsRight, sampleRate);
}

void Reverb::reset() {
    std::fill(std::begin(combFeedback), std::end(combFeedback), 0.0f);
    std::fill(std::begin(allpassGain), std::end(allpassGain), 0.0f);
    inGain = 0.0f;
    damping = 0.0f;
    lowCut = 0.0f;
    clearState();
}

void Reverb::clearState() {
    std::fill(lines, lines + lineFloats, 0.0f);
    clearSide(left);
    clearSide(right);
}

void Reverb::setParams(const float* params) {
    // The gains are per pass through a line; the lines follow the rate, so
    // the passes take the same time at every rate up to kReverbMaxRate.
    const float ratio = kDecayCentre / (params[0] + 1.0f);
    const float t = ratio * ratio * passScale;
    for (int32_t k = 0; k < kReverbCombCount; ++k) {
        combFeedback[k] = powPositive(kCombBaseGains[k], t);
    }
    for (int32_t k = 0; k < kReverbAllpassCount; ++k) {
        allpassGain[k] = powPositive(kAllpassBaseGains[k], t);
    }
    damping = matchPole(params[1] * kParamScale, filterRatio);
    const float cut = params[2] * kParamScale;
    lowCut = matchPole(cut * cut * cut * cut, filterRatio);
    inGain = params[3] * kParamScale;
}

void Reverb::render(const float* send, float* mainMix, int32_t n) {
    // A tail that reached values below normal precision is cut off after the
    // block rather than left to crawl through denormals. The stored values are
    // checked instead of the hardware underflow flag: that flag is not kept
    // everywhere (some virtual machines never raise it) and belongs to the caller.
    bool tiny = false;
    float values[2][kPiece];
    for (int32_t start = 0; start < n; start += kPiece) {
        const int32_t count = std::min(kPiece, n - start);
        tiny |= renderDiffusion(send + start, values[0], values[1], count);
        tiny |= renderLowCut(*this, values[0], values[1], mainMix + 2 * start, count);
    }
    endBlock(tiny);
}

bool Reverb::renderDiffusion(const float* send, float* leftValues, float* rightValues, int32_t n) {
    bool tiny = false;
    for (int32_t start = 0; start < n; start += kPiece) {
        const int32_t count = std::min(kPiece, n - start);
        float* l = leftValues + start;
        float* r = rightValues + start;
        tiny |= renderCombs(*this, send + start, l, r, count);
        for (int32_t k = 0; k < kReverbAllpassCount; ++k) {
            tiny |= renderAllpass(left, k, allpassGain[k], l, count);
            tiny |= renderAllpass(right, k, allpassGain[k], r, count);
        }
    }
    return tiny;
}

}  // namespace synth
