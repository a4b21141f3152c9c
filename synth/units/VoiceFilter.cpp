/*
 * Implements the filter's single-voice path. setParams rounds the mode and derives either the
 * state-variable or the ladder coefficients, chosen by the mode's low byte. render picks the
 * render mode (mode modulo 8) once and runs FilterState's step for that mode over n samples at the
 * stride. Coefficients and both families' state are loaded into LaneScalar records and only the
 * family that ran is stored back, so render must follow a setParams that filled that family's
 * coefficients.
 */
#include "synth/units/VoiceFilter.h"

#include <cstring>

#include "synth/units/LaneScalar.h"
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

// Reads bits 0..7 as a signed byte: 0x106 gives 6 (ladder), while 0xFA gives -6, which is below
// kFirstLadderMode and so selects state-variable coefficients.
int32_t signedLowByte(int32_t value) {
    const int32_t low = value & 0xFF;
    return low >= 128 ? low - 256 : low;
}

}  // namespace

void VoiceFilter::reset() {
    stateVariable = {};
    ladder = {};
    stride = 1;
}

void VoiceFilter::setParams(const float* params, const RateConstants& rates) {
    mode = roundToInt(params[0]);
    // At parameter 128, expCurve10(1) is 1, so the cutoff equals rateScale; at 0 it is 2^-10 times
    // rateScale.
    const float cutoff = expCurve10(params[1] * kCutoffScale) * rates.rateScale;
    const float r = params[2] * kResonanceScale;
    if (signedLowByte(mode) < kFirstLadderMode) {
        coefs.freq = cutoff;
        // Full resonance (parameter 128, r = 1) leaves zero damping.
        coefs.damping = 1.0f - r;
        return;
    }
    // Example: cutoff 1 gives f = 0.25, p = 0.25 + 0.8 * 0.25 * 0.75 = 0.4 and c = 0.2; with q =
    // 0.75, k = 4 r (1 + 0.375 * 3.4) = 9.1 r.
    const float f = cutoff / kLadderCutoffDivisor;
    const float p = f + kLadderWarp * f * (1.0f - f);
    const float q = 1.0f - f;
    coefs.stageInput = p;
    coefs.stageFeedback = 1.0f - 2.0f * p;
    coefs.resonanceFeedback =
        kLadderResonance * r *
        (1.0f + kLadderCompensation * q * (f + kLadderCompensationCurve * q * q));
}

void VoiceFilter::render(const float* in, float* out, int32_t n) {
    // The mask keeps this in 0..7 even for a negative mode, since -1 & 7 is 7.
    const int32_t renderMode = mode & kFilterRenderModeMask;
    if (renderMode == static_cast<int32_t>(FilterMode::Bypass)) {
        // memmove rather than memcpy, because the two ranges may overlap without being equal.
        if (in != out && n > 0) std::memmove(out, in, static_cast<size_t>(n) * sizeof(float));
        return;
    }
    // Dispatching on a compile-time mode lets step keep only that mode's family and output.
    withFilterMode(renderMode, [&]<FilterMode kMode>(std::integral_constant<FilterMode, kMode>) {
        FilterState<LaneScalar> state{scalarRecord(coefs), scalarRecord(stateVariable),
                                      scalarRecord(ladder)};
        const LaneScalar offset{kDenormalOffset};
        const LaneScalar divisor{kLadderSaturationDivisor};
        // Each sample is read before the same index is written, so in-place rendering works.
        for (int32_t i = 0; i < n; ++i) {
            out[i * stride] =
                state.template step<kMode>(LaneScalar{in[i * stride]}, offset, divisor).v;
        }
        // Only the family the mode runs has moved.
        if constexpr (filterFamily(kMode) == FilterFamily::StateVariable) {
            stateVariable = floatRecord(state.sv);
        } else {
            ladder = floatRecord(state.ladder);
        }
    });
}

}  // namespace synth
