#include "synth/units/Compressor.h"

#include <algorithm>
#include <cmath>

#include "synth/units/SynthMath.h"

namespace synth {

namespace {

constexpr uint32_t kModeWordBits = 5u;  // the off bit and the peak/RMS bit
constexpr uint32_t kDetectorMask = 3u;
constexpr float kLookAheadPerStep = 44.1f;  // samples per look-ahead step, not rate-scaled
constexpr float kThresholdTop = 8.0f;
constexpr float kParamScale = 1.0f / 128.0f;
constexpr float kAttackOctaves = -12.0f;
constexpr float kReleaseOctaves = -16.0f;
constexpr float kMakeupCentre = 64.0f;
constexpr float kMakeupStepsPerOctave = 16.0f;
constexpr float kPeakDecay = 0.9998f;
constexpr float kRmsScale = 0.011048543f;  // 1 / sqrt(8192), the window length
constexpr uint32_t kRmsIndexMask = kCompressorRmsWindow - 1;
static_assert((kCompressorRmsWindow & (kCompressorRmsWindow - 1)) == 0,
              "the RMS index wraps with a mask");

// Rounding error can leave a running sum of squares slightly below zero once
// the window falls silent; the level is zero then, never NaN.
inline float rmsLevel(float sum, float invT) {
    return std::sqrt(std::max(sum, 0.0f)) * kRmsScale * invT;
}

void detectLinkedPeak(Compressor& c, const float* in, float* levels, int32_t n) {
    const float invT = c.invThreshold;
    float e = c.peakLeft;
    for (int32_t i = 0; i < n; ++i) {
        const float m = (in[2 * i] + in[2 * i + 1]) * 0.5f;
        e = std::max(std::fabs(m), kPeakDecay * e + kDenormalOffset);
        levels[2 * i] = e * invT;
        levels[2 * i + 1] = e * invT;
    }
    c.peakLeft = e;
}

void detectLinkedRms(Compressor& c, const float* in, float* levels, int32_t n) {
    const float invT = c.invThreshold;
    float* window = c.rmsWindow;
    float sum = c.rmsSumLeft;
    uint32_t index = static_cast<uint32_t>(c.rmsIndex);
    for (int32_t i = 0; i < n; ++i) {
        const float m = (in[2 * i] + in[2 * i + 1]) * 0.5f + kDenormalOffset;
        const float square = m * m;
        sum = sum - window[2 * index] + square;
        window[2 * index] = square;
        index = (index + 1) & kRmsIndexMask;
        const float level = rmsLevel(sum, invT);
        levels[2 * i] = level;
        levels[2 * i + 1] = level;
    }
    c.rmsSumLeft = sum;
    c.rmsIndex = static_cast<int32_t>(index);
}

void detectStereoPeak(Compressor& c, const float* in, float* levels, int32_t n) {
    const float invT = c.invThreshold;
    float eL = c.peakLeft;
    float eR = c.peakRight;
    for (int32_t i = 0; i < n; ++i) {
        eL = std::max(std::fabs(in[2 * i]), kPeakDecay * eL + kDenormalOffset);
        eR = std::max(std::fabs(in[2 * i + 1]), kPeakDecay * eR + kDenormalOffset);
        levels[2 * i] = eL * invT;
        levels[2 * i + 1] = eR * invT;
    }
    c.peakLeft = eL;
    c.peakRight = eR;
}

void detectStereoRms(Compressor& c, const float* in, float* levels, int32_t n) {
    const float invT = c.invThreshold;
    float* window = c.rmsWindow;
    float sumL = c.rmsSumLeft;
    float sumR = c.rmsSumRight;
    uint32_t index = static_cast<uint32_t>(c.rmsIndex);
    for (int32_t i = 0; i < n; ++i) {
        // The offset goes in before squaring, so each sum stays the sum of its window.
        const float mL = in[2 * i] + kDenormalOffset;
        const float mR = in[2 * i + 1] + kDenormalOffset;
        const float squareL = mL * mL;
        const float squareR = mR * mR;
        sumL = sumL - window[2 * index] + squareL;
        sumR = sumR - window[2 * index + 1] + squareR;
        window[2 * index] = squareL;
        window[2 * index + 1] = squareR;
        index = (index + 1) & kRmsIndexMask;
        levels[2 * i] = rmsLevel(sumL, invT);
        levels[2 * i + 1] = rmsLevel(sumR, invT);
    }
    c.rmsSumLeft = sumL;
    c.rmsSumRight = sumR;
    c.rmsIndex = static_cast<int32_t>(index);
}

// Both sides through the look-ahead line and their smoothed gains. The sides
// share nothing but the index, so they run in one loop: each side's gain
// recursion then overlaps the other's. Returns the look-ahead index after the block.
int32_t applyGain(Compressor& c, float* buffer, const float* levels, int32_t n) {
    float* line = c.lookAheadLine;
    const float invT = c.invThreshold;
    const float s = c.slope;
    const float mk = c.makeup;
    const float att = c.attack;
    const float rel = c.release;
    const int32_t d = c.lookAhead;
    int32_t k = c.lookAheadIndex;
    float gL = c.gainLeft;
    float gR = c.gainRight;
    for (int32_t i = 0; i < n; ++i) {
        float& xL = buffer[2 * i];
        float& xR = buffer[2 * i + 1];
        const float oldL = line[2 * k];
        const float oldR = line[2 * k + 1];
        line[2 * k] = xL * invT;
        line[2 * k + 1] = xR * invT;
        // Also wraps an index left beyond a look-ahead that has just shrunk.
        k = k + 1 > d ? 0 : k + 1;
        const float levL = levels[2 * i];
        const float levR = levels[2 * i + 1];
        const float targetL = levL < 1.0f ? 1.0f : 1.0f / (1.0f + (levL - 1.0f) * s);
        const float targetR = levR < 1.0f ? 1.0f : 1.0f / (1.0f + (levR - 1.0f) * s);
        gL = gL + (targetL - gL) * (targetL >= gL ? rel : att);
        gR = gR + (targetR - gR) * (targetR >= gR ? rel : att);
        xL = oldL * mk * gL;
        xR = oldR * mk * gR;
    }
    c.gainLeft = gL;
    c.gainRight = gR;
    return k;
}

}  // namespace

void Compressor::attachLines(float* lines) {
    lookAheadLine = lines;
    rmsWindow = lines + 2 * kCompressorLookAheadFrames;
}

void Compressor::reset() {
    modeWord = 0;
    invThreshold = 0.0f;
    slope = 0.0f;
    makeup = 0.0f;
    attack = 0.0f;
    release = 0.0f;
    lookAhead = 0;
    previousModeWord = 0;
    std::fill(lookAheadLine, lookAheadLine + kCompressorLineFloats, 0.0f);
    lookAheadIndex = 0;
    gainLeft = 0.0f;
    gainRight = 0.0f;
    peakLeft = 0.0f;
    peakRight = 0.0f;
    rmsSumLeft = 0.0f;
    rmsSumRight = 0.0f;
    rmsIndex = 0;
}

void Compressor::setParams(const float* params) {
    // Unsigned arithmetic gives the two's complement result without overflow:
    // mode 0 becomes (-1 AND 5) = 5, which is off.
    const uint32_t mode = static_cast<uint32_t>(roundToInt(params[0]));
    const uint32_t stereo = static_cast<uint32_t>(roundToInt(params[1]));
    modeWord = static_cast<int32_t>(((mode - 1u) & kModeWordBits) + 2u * stereo);
    const bool normalise = roundToInt(params[2]) != 0;
    lookAhead = roundToInt(params[3] * kLookAheadPerStep);
    const float threshold = kThresholdTop * expCurve10(params[4] * kParamScale);
    invThreshold = 1.0f / threshold;
    slope = params[5] * kParamScale;
    attack = exp2Full(kAttackOctaves * params[6] * kParamScale);
    release = exp2Full(kReleaseOctaves * params[7] * kParamScale);
    makeup = exp2Full((params[8] - kMakeupCentre) / kMakeupStepsPerOctave);
    if (!normalise) makeup *= threshold;

    if (modeWord != previousModeWord) {
        previousModeWord = modeWord;
        peakLeft = 0.0f;
        peakRight = 0.0f;
        rmsSumLeft = 0.0f;
        rmsSumRight = 0.0f;
        std::fill(rmsWindow, rmsWindow + 2 * kCompressorRmsWindow, 0.0f);
        gainLeft = 1.0f;
        gainRight = 1.0f;
    }
}

void Compressor::render(float* buffer, int32_t n, float* scratch) {
    if (modeWord & kCompressorModeOff) return;
    switch (static_cast<Detector>(static_cast<uint32_t>(modeWord) & kDetectorMask)) {
        case Detector::LinkedPeak:
            detectLinkedPeak(*this, buffer, scratch, n);
            break;
        case Detector::LinkedRms:
            detectLinkedRms(*this, buffer, scratch, n);
            break;
        case Detector::StereoPeak:
            detectStereoPeak(*this, buffer, scratch, n);
            break;
        case Detector::StereoRms:
            detectStereoRms(*this, buffer, scratch, n);
            break;
    }
    lookAheadIndex = applyGain(*this, buffer, scratch, n);
}

}  // namespace synth
