/*
 * Turns the distortion's four parameters into per-mode coefficients and renders them in place on
 * mono or interleaved stereo buffers. setParams rounds the mode, masks it to 0..15 and fills only
 * that mode's fields, so each render relies on the last setParams having used the same mode. Both
 * renders mask the mode again and dispatch it. Filter modes go to filterA (and to filterB for
 * split stereo), and Decimate runs a phase accumulator whose state carries across calls. The
 * remaining modes shape each value alone, and in stereo they try the lane kernels first.
 */
#include "synth/units/Distortion.h"

#include <algorithm>
#include <cmath>

#include "synth/units/LaneScalar.h"
#include "synth/units/SynthMath.h"

namespace synth {

namespace {

// Subtracted from a filter mode to give the VoiceFilter mode, so modes 5..15 become 1..11.
constexpr int32_t kFilterModeOffset = 4;
// Stereo filter modes from here on run one filter over the interleaved values.
constexpr int32_t kFirstInterleavedFilterMode = 10;

constexpr float kDriveCentre = 32.0f;
constexpr float kDriveStepsPerOctave = 16.0f;
constexpr float kAmountScale = 1.0f / 128.0f;
constexpr float kColourCentre = 64.0f;
constexpr float kBiasScale = 1.0f / 64.0f;
constexpr float kCrushFullScale = 32768.0f;
constexpr float kCrushInverseFullScale = 1.0f / 32768.0f;
// Amount 0 gives a step of 1; amount 128 gives 256 * 128 + 1 = 32769.
constexpr float kCrushStepPerAmount = 256.0f;
constexpr int32_t kCrushLimit = 32767;
// Colour 1 flips bit 9 of the quantised value, colour 3 flips bits 9 and 10.
constexpr int32_t kCrushMaskShift = 9;
constexpr float kHoldRateScale = 2147483648.0f;  // 2^31; the result is doubled to 2^32 scale

int32_t filterModeOf(int32_t mode) {
    // Negative rounded modes also land in 0..15: -1 & 15 is 15.
    return mode & kDistModeMask;
}

// Applies shape to count consecutive values in place.
template <typename Shape>
void shapeValues(float* values, int32_t count, Shape shape) {
    for (int32_t i = 0; i < count; ++i) values[i] = shape(values[i]);
}

// Bypass, Saturate, Clip and Crush treat every value alike, mono or stereo.
void renderMemoryless(const Distortion& d, int32_t mode, float* values, int32_t count) {
    const ShapeCoefs<LaneScalar> k = scalarRecord(d.shape);
    switch (static_cast<DistMode>(mode)) {
        case DistMode::Saturate:
            shapeValues(values, count, [=](float x) { return saturateStep(LaneScalar{x}, k).v; });
            break;
        case DistMode::Clip:
            shapeValues(values, count, [=](float x) { return clipStep(LaneScalar{x}, k).v; });
            break;
        case DistMode::Crush: {
            const float scale = d.crushScale;
            const uint32_t step = static_cast<uint32_t>(d.crushStep);
            const int32_t mask = d.crushMask;
            // Example with drive 1 and amount 0: x = 0.5 gives 16384, which is returned unchanged
            // when the mask is zero. With amount 128, x = 1.0 rounds to 1, and 1 * 32769 is
            // clamped to 32767.
            shapeValues(values, count, [=](float x) {
                // Wraps around like the 32-bit product it stands for; only inputs
                // thousands of times full scale get there.
                int32_t q =
                    static_cast<int32_t>(static_cast<uint32_t>(roundToInt(x * scale)) * step);
                // The clamp comes before the XOR, so the mask can still carry the result past
                // 32767.
                q = std::min(kCrushLimit, std::max(-kCrushLimit, q));
                return static_cast<float>(q ^ mask) * kCrushInverseFullScale;
            });
            break;
        }
        // Bypass leaves the values untouched.
        default:
            break;
    }
}

}  // namespace

// Leaves mode and every derived coefficient as they are.
void Distortion::reset() {
    holdPhase = 0;
    heldLeft = 0.0f;
    heldRight = 0.0f;
    filterA.reset();
    filterB.reset();
}

void Distortion::setParams(const float* params, const RateConstants& rates) {
    mode = roundToInt(params[0]);
    shape.drive = exp2Full((params[1] - kDriveCentre) / kDriveStepsPerOctave);
    const float amount = params[2];
    const float colour = params[3];
    const int32_t m = filterModeOf(mode);
    switch (m) {
        case static_cast<int32_t>(DistMode::Bypass):
            break;
        case static_cast<int32_t>(DistMode::Saturate):
            // With drive 1 and amount 128, the level is 1 / atanFloat(1), about 1.27.
            shape.level = amount * kAmountScale / atanFloat(shape.drive);
            // Colour 64 gives no bias; colour 128 with drive 1 gives a bias of 1.
            shape.bias = (colour - kColourCentre) * kBiasScale * shape.drive;
            break;
        case static_cast<int32_t>(DistMode::Clip):
            shape.level = amount * kAmountScale;
            shape.bias = (colour - kColourCentre) * kBiasScale * shape.drive;
            break;
        case static_cast<int32_t>(DistMode::Crush): {
            const float step = kCrushStepPerAmount * amount + 1.0f;
            // The render multiplies by the rounded step again, so its output lands on multiples of
            // crushStep.
            crushScale = kCrushFullScale * shape.drive / step;
            crushStep = roundToInt(step);
            // The shift is done unsigned so a large or negative colour wraps instead of
            // overflowing a signed shift.
            crushMask =
                static_cast<int32_t>(static_cast<uint32_t>(roundToInt(colour)) << kCrushMaskShift);
            break;
        }
        case static_cast<int32_t>(DistMode::Decimate):
            // Amount 128 converts 2^31 out of range to 0x80000000, doubled to 0: hold forever.
            holdRate = roundToPhase(expCurve10(amount * kAmountScale) * kHoldRateScale) * 2u;
            break;
        default: {
            const float filterParams[kFilterParamCount] = {
                static_cast<float>(m - kFilterModeOffset), amount, colour};
            filterA.setParams(filterParams, rates);
            // Both filters get identical settings, so the split-stereo sides match.
            filterB.setParams(filterParams, rates);
            break;
        }
    }
}

void Distortion::renderMono(float* buffer, int32_t n) {
    const int32_t m = filterModeOf(mode);
    if (m >= kDistFirstFilterMode) {
        // This is written on each call because renderStereo's split modes set the stride to 2 on
        // the same filter.
        filterA.stride = 1;
        filterA.render(buffer, buffer, n);
        return;
    }
    if (m == static_cast<int32_t>(DistMode::Decimate)) {
        const uint32_t rate = holdRate;
        uint32_t phase = holdPhase;
        float held = heldLeft;
        for (int32_t i = 0; i < n; ++i) {
            phase += rate;
            // Example: a rate of 2^30 overflows once every 4 samples, so each new value is held
            // for 4 samples. A rate of 0 never takes a new value.
            if (phase < rate) held = buffer[i];  // the accumulator overflowed
            buffer[i] = held;
        }
        // Storing the phase and held value lets the hold period run on across buffer boundaries.
        holdPhase = phase;
        heldLeft = held;
        return;
    }
    renderMemoryless(*this, m, buffer, n);
}

void Distortion::renderStereo(float* buffer, int32_t n) {
    const int32_t m = filterModeOf(mode);
    if (m >= kFirstInterleavedFilterMode) {
        // Left and right alternate through one filter state; the stride a
        // previous two-filter mode left behind must not carry over.
        filterA.stride = 1;
        filterA.render(buffer, buffer, 2 * n);
        return;
    }
    if (m >= kDistFirstFilterMode) {
        filterA.stride = 2;
        filterB.stride = 2;
        // Left samples sit at even offsets and right samples at odd ones, so each filter steps
        // over n frames with stride 2.
        filterA.render(buffer, buffer, n);
        filterB.render(buffer + 1, buffer + 1, n);
        return;
    }
    if (m == static_cast<int32_t>(DistMode::Decimate)) {
        const uint32_t rate = holdRate;
        uint32_t phase = holdPhase;
        float left = heldLeft;
        float right = heldRight;
        for (int32_t i = 0; i < n; ++i) {
            phase += rate;
            if (phase < rate) {
                left = buffer[2 * i];
                right = buffer[2 * i + 1];
            }
            buffer[2 * i] = left;
            buffer[2 * i + 1] = right;
        }
        holdPhase = phase;
        heldLeft = left;
        heldRight = right;
        return;
    }
    // Saturate and clip shape each value alone, so the lanes can take the
    // interleaved sides as one run.
    const LaneKernels* lanes = laneKernels();
    // laneKernels() may return null. shapeLanes returns false outside Saturate and Clip, and the
    // scalar fallback below then handles Bypass and Crush.
    if (lanes != nullptr && lanes->shape(*this, buffer, 2 * n)) return;
    renderMemoryless(*this, m, buffer, 2 * n);
}

}  // namespace synth
