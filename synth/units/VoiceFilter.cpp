#include "synth/units/VoiceFilter.h"

#include <cstring>

#include "synth/units/RateConstants.h"
#include "synth/units/SynthMath.h"

namespace synth {

namespace {

// Low byte of the mode, read as signed, below this selects state-variable coefficients.
constexpr int32_t kFirstLadderMode = 6;
constexpr float kCutoffScale = 1.0f / 128.0f;
constexpr float kResonanceScale = 1.0f / 128.0f;
// Ladder tuning: stage input p = f + 0.8 f (1 - f), resonance compensation
// k = 4 r (1 + 0.5 q (f + 5.6 q^2)) with q = 1 - f.
constexpr float kLadderCutoffDivisor = 4.0f;
constexpr float kLadderWarp = 0.8f;
constexpr float kLadderResonance = 4.0f;
constexpr float kLadderCompensation = 0.5f;
constexpr float kLadderCompensationCurve = 5.6f;

int32_t signedLowByte(int32_t value) {
    const int32_t low = value & 0xFF;
    return low >= 128 ? low - 256 : low;
}

template <FilterMode kMode>
void renderStateVariable(VoiceFilter& f, const float* in, float* out, int32_t n) {
    const float freq = f.freq;
    const float damping = f.damping;
    const int32_t stride = f.stride;
    float low = f.low;
    float band = f.band;
    for (int32_t i = 0; i < n; ++i) {
        out[i * stride] =
            stateVariableStep<kMode>(in[i * stride], low, band, freq, damping, kDenormalOffset);
    }
    f.low = low;
    f.band = band;
}

template <FilterMode kMode>
void renderLadder(VoiceFilter& f, const float* in, float* out, int32_t n) {
    const float p = f.stageInput;
    const float c = f.stageFeedback;
    const float k = f.resonanceFeedback;
    const int32_t stride = f.stride;
    float xPrev = f.xPrev;
    float y1 = f.y1;
    float y2 = f.y2;
    float y3 = f.y3;
    float y4 = f.y4;
    for (int32_t i = 0; i < n; ++i) {
        const float x = in[i * stride];
        ladderStep(x, xPrev, y1, y2, y3, y4, p, c, k, kDenormalOffset, kLadderSaturationDivisor);
        if constexpr (kMode == FilterMode::LadderLowPass) {
            out[i * stride] = y4;
        } else {
            out[i * stride] = x - y4;
        }
    }
    f.xPrev = xPrev;
    f.y1 = y1;
    f.y2 = y2;
    f.y3 = y3;
    f.y4 = y4;
}

}  // namespace

void VoiceFilter::reset() {
    low = 0.0f;
    band = 0.0f;
    xPrev = 0.0f;
    y1 = 0.0f;
    y2 = 0.0f;
    y3 = 0.0f;
    y4 = 0.0f;
    stride = 1;
}

void VoiceFilter::setParams(const float* params, const RateConstants& rates) {
    mode = roundToInt(params[0]);
    const float cutoff = expCurve10(params[1] * kCutoffScale) * rates.rateScale;
    const float r = params[2] * kResonanceScale;
    if (signedLowByte(mode) < kFirstLadderMode) {
        freq = cutoff;
        damping = 1.0f - r;
        return;
    }
    const float f = cutoff / kLadderCutoffDivisor;
    const float p = f + kLadderWarp * f * (1.0f - f);
    const float q = 1.0f - f;
    stageInput = p;
    stageFeedback = 1.0f - 2.0f * p;
    resonanceFeedback = kLadderResonance * r *
                        (1.0f + kLadderCompensation * q * (f + kLadderCompensationCurve * q * q));
}

void VoiceFilter::render(const float* in, float* out, int32_t n) {
    switch (static_cast<FilterMode>(mode & kFilterRenderModeMask)) {
        case FilterMode::Bypass:
            if (in != out && n > 0) std::memmove(out, in, static_cast<size_t>(n) * sizeof(float));
            break;
        case FilterMode::LowPass:
            renderStateVariable<FilterMode::LowPass>(*this, in, out, n);
            break;
        case FilterMode::BandPass:
            renderStateVariable<FilterMode::BandPass>(*this, in, out, n);
            break;
        case FilterMode::HighPass:
            renderStateVariable<FilterMode::HighPass>(*this, in, out, n);
            break;
        case FilterMode::Notch:
            renderStateVariable<FilterMode::Notch>(*this, in, out, n);
            break;
        case FilterMode::Peak:
            renderStateVariable<FilterMode::Peak>(*this, in, out, n);
            break;
        case FilterMode::LadderLowPass:
            renderLadder<FilterMode::LadderLowPass>(*this, in, out, n);
            break;
        case FilterMode::LadderHighPass:
            renderLadder<FilterMode::LadderHighPass>(*this, in, out, n);
            break;
    }
}

}  // namespace synth
