#include "synth/units/Reverb.h"

#include <algorithm>
#include <bit>
#include <iterator>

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

// Lays out one side's lines from base on; returns the first float after them.
float* layOutSide(ReverbSide& side, float* base, const int32_t* combLengths,
                  const int32_t* allpassLengths) {
    for (int32_t k = 0; k < kReverbCombCount; ++k) {
        side.comb[k] = base;
        side.combLength[k] = combLengths[k];
        base += combLengths[k];
    }
    for (int32_t k = 0; k < kReverbAllpassCount; ++k) {
        side.allpass[k] = base;
        side.allpassLength[k] = allpassLengths[k];
        base += allpassLengths[k];
    }
    return base;
}

void clearSide(ReverbSide& side) {
    std::fill(std::begin(side.combIndex), std::end(side.combIndex), 0);
    std::fill(std::begin(side.allpassIndex), std::end(side.allpassIndex), 0);
    std::fill(std::begin(side.combState), std::end(side.combState), 0.0f);
    side.lowCutState = 0.0f;
}

// 1 when v is subnormal (non-zero and below the smallest normal float).
inline uint32_t subnormal(float v) {
    constexpr uint32_t kMagnitudeBits = 0x7FFFFFFFu;
    constexpr uint32_t kMantissaBits = 0x007FFFFFu;
    return ((std::bit_cast<uint32_t>(v) & kMagnitudeBits) - 1u) < kMantissaBits ? 1u : 0u;
}

// One side over the whole block; out points at that side's first main-mix
// value. Returns whether any value stored into the lines or the filter states
// was subnormal.
bool renderSide(const Reverb& r, ReverbSide& side, const float* send, float* out, int32_t n) {
    const float inGain = r.inGain;
    const float a = r.damping;
    const float b = r.lowCut;
    float m[kReverbCombCount];
    int32_t combIndex[kReverbCombCount];
    for (int32_t k = 0; k < kReverbCombCount; ++k) {
        m[k] = side.combState[k];
        combIndex[k] = side.combIndex[k];
    }
    int32_t allpassIndex[kReverbAllpassCount];
    for (int32_t k = 0; k < kReverbAllpassCount; ++k) allpassIndex[k] = side.allpassIndex[k];
    float h = side.lowCutState;
    uint32_t tiny = 0;

    for (int32_t i = 0; i < n; ++i) {
        const float x = send[i] * inGain + kDenormalOffset;
        // Combs alternate the input sign so the direct path cancels in the sum.
        for (int32_t k = 0; k < kReverbCombCount; ++k) {
            const float input = (k & 1) ? -x : x;
            float* line = side.comb[k];
            const int32_t j = combIndex[k];
            const float z = line[j];
            m[k] = m[k] + a * (input + r.combFeedback[k] * z - m[k]);
            line[j] = m[k];
            tiny |= subnormal(m[k]);
            combIndex[k] = j + 1 == side.combLength[k] ? 0 : j + 1;
        }
        float s = m[0] + m[1] + m[2] + m[3];
        for (int32_t k = 0; k < kReverbAllpassCount; ++k) {
            const float g = r.allpassGain[k];
            float* line = side.allpass[k];
            const int32_t j = allpassIndex[k];
            const float z = line[j];
            const float v = s + g * z;
            line[j] = v;
            tiny |= subnormal(v);
            s = z - g * v;
            allpassIndex[k] = j + 1 == side.allpassLength[k] ? 0 : j + 1;
        }
        h = h + b * (s - h);
        tiny |= subnormal(h);
        out[2 * i] += s - h;
    }

    for (int32_t k = 0; k < kReverbCombCount; ++k) {
        side.combState[k] = m[k];
        side.combIndex[k] = combIndex[k];
    }
    for (int32_t k = 0; k < kReverbAllpassCount; ++k) side.allpassIndex[k] = allpassIndex[k];
    side.lowCutState = h;
    return tiny != 0;
}

}  // namespace

void Reverb::attachLines(float* lineBlock) {
    lines = lineBlock;
    float* next = layOutSide(left, lines, kReverbCombLengthsLeft, kReverbAllpassLengthsLeft);
    layOutSide(right, next, kReverbCombLengthsRight, kReverbAllpassLengthsRight);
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
    std::fill(lines, lines + kReverbLineFloats, 0.0f);
    clearSide(left);
    clearSide(right);
}

void Reverb::setParams(const float* params) {
    const float rateScale = rateConstants().rateScale;
    const float ratio = kDecayCentre / (params[0] + 1.0f);
    const float t = ratio * ratio * rateScale;
    for (int32_t k = 0; k < kReverbCombCount; ++k) {
        combFeedback[k] = powPositive(kCombBaseGains[k], t);
    }
    for (int32_t k = 0; k < kReverbAllpassCount; ++k) {
        allpassGain[k] = powPositive(kAllpassBaseGains[k], t);
    }
    damping = params[1] * kParamScale * rateScale;
    const float cut = params[2] * kParamScale;
    lowCut = cut * cut * cut * cut * rateScale;
    inGain = params[3] * kParamScale;
}

void Reverb::render(const float* send, float* mainMix, int32_t n) {
    // A tail that reached values below normal precision is cut off after the
    // block rather than left to crawl through denormals. The stored values are
    // checked instead of the hardware underflow flag: that flag is not kept
    // everywhere (some virtual machines never raise it) and belongs to the caller.
    const bool tinyLeft = renderSide(*this, left, send, mainMix, n);
    const bool tinyRight = renderSide(*this, right, send, mainMix + 1, n);
    if (tinyLeft || tinyRight) clearState();
}

}  // namespace synth
