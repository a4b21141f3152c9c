/*
 * Drives the compressor's setup and its per-block loop. attachLines must run before reset, because
 * reset clears the attached lines. setParams derives the mode word and coefficients and restarts
 * the detectors when the mode word changes. render dispatches once per block to a loop compiled
 * for the selected detector, which runs detect, gainTargets and applyGain on each frame.
 */
#include "synth/units/Compressor.h"

#include <algorithm>
#include <cmath>

#include "synth/units/SynthMath.h"

namespace synth {

namespace {

constexpr uint32_t kModeWordBits = 5u;      // the off bit and the peak/RMS bit
constexpr float kLookAheadPerStep = 44.1f;  // samples per look-ahead step, not rate-scaled
constexpr float kThresholdTop = 8.0f;
constexpr float kParamScale = 1.0f / 128.0f;
constexpr float kAttackOctaves = -12.0f;
constexpr float kReleaseOctaves = -16.0f;
constexpr float kMakeupCentre = 64.0f;
constexpr float kMakeupStepsPerOctave = 16.0f;

// The whole block with one detector, the unit's state in locals.
template <Detector kDetector>
void renderWith(Compressor& unit, float* buffer, int32_t n, float* levels) {
    // A local copy keeps the state in registers for the loop; the copy back at the end is what
    // carries the state into the next block.
    Compressor c = unit;
    for (int32_t i = 0; i < n; ++i) {
        float levelLeft;
        float levelRight;
        c.detect<kDetector>(buffer[2 * i], buffer[2 * i + 1], levelLeft, levelRight);
        if (levels != nullptr) {
            levels[2 * i] = levelLeft;
            levels[2 * i + 1] = levelRight;
        }
        float targetLeft;
        float targetRight;
        c.gainTargets<kDetector>(levelLeft, levelRight, targetLeft, targetRight);
        c.applyGain(buffer[2 * i], buffer[2 * i + 1], targetLeft, targetRight);
    }
    unit = c;
}

}  // namespace

void Compressor::attachLines(float* lines) {
    lookAheadLine = lines;
    // The RMS window follows the 2 * 5700 look-ahead floats, so the owner's block must hold
    // kCompressorLineFloats.
    rmsWindow = lines + 2 * kCompressorLookAheadFrames;
}

void Compressor::reset() {
    modeWord = 0;
    coefs = {};
    lookAhead = 0;
    previousModeWord = 0;
    // This clears the RMS window too, since it lies inside the same block.
    std::fill(lookAheadLine, lookAheadLine + kCompressorLineFloats, 0.0f);
    lookAheadIndex = 0;
    left = {};
    right = {};
    rmsIndex = 0;
}

void Compressor::setParams(const float* params) {
    // Unsigned arithmetic gives the two's complement result without overflow:
    // mode 0 becomes (-1 AND 5) = 5, which is off.
    const uint32_t mode = static_cast<uint32_t>(roundToInt(params[0]));
    const uint32_t stereo = static_cast<uint32_t>(roundToInt(params[1]));
    // Example: mode 2, stereo 1 gives (1 AND 5) + 2 = 3, StereoRms; mode 1, stereo 0 gives 0,
    // LinkedPeak.
    modeWord = static_cast<int32_t>(((mode - 1u) & kModeWordBits) + 2u * stereo);
    const bool normalise = roundToInt(params[2]) != 0;
    // At most round(128 * 44.1) = 5645, below the 5700 frames the line holds; value 1 gives D = 44
    // and a 45-frame delay.
    lookAhead = roundToInt(params[3] * kLookAheadPerStep);
    const float threshold = kThresholdTop * expCurve10(params[4] * kParamScale);
    coefs.invThreshold = 1.0f / threshold;
    coefs.slope = params[5] * kParamScale;
    coefs.attack = exp2Full(kAttackOctaves * params[6] * kParamScale);
    coefs.release = exp2Full(kReleaseOctaves * params[7] * kParamScale);
    coefs.makeup = exp2Full((params[8] - kMakeupCentre) / kMakeupStepsPerOctave);
    // The line stores x / T, so multiplying makeup by T restores the input scale.
    if (!normalise) coefs.makeup *= threshold;

    // Only a mode word change clears the window and gains; other parameter changes keep the
    // running state.
    if (modeWord != previousModeWord) {
        previousModeWord = modeWord;
        std::fill(rmsWindow, rmsWindow + 2 * kCompressorRmsWindow, 0.0f);
        // Both detectors restart; the gains start at 1.
        left = {.gain = 1.0f, .peak = 0.0f, .rmsSum = 0.0f};
        right = left;
    }
}

void Compressor::render(float* buffer, int32_t n, float* scratch) {
    if (modeWord & kCompressorModeOff) return;
    // Chooses the detector once per block, so the per-sample loop has no branch on it.
    withDetector(detector(), [&]<Detector kDetector>(std::integral_constant<Detector, kDetector>) {
        renderWith<kDetector>(*this, buffer, n, scratch);
    });
}

}  // namespace synth
