// Compressor: the synth's dynamics unit on an interleaved stereo signal, in
// place. A level detector (peak or RMS, stereo-linked or per side) drives a
// smoothed gain computer; the gain is applied to the signal delayed by a
// short look-ahead line. Level, target and gain are ratios to the threshold.
//
// Parameter block (each 0..128):
//   0 mode         mode word = ((round(mode) - 1) AND 5) + 2 * round(stereo):
//                  bit 2 set = off, low two bits select the Detector
//                  (mode 0 = off, 1 = peak, 2 = RMS, repeating through the AND)
//   1 stereo       0 linked (one level from (left + right) / 2), 1 per side
//   2 normalise    rounded; non-zero divides the output by the threshold
//   3 look-ahead   D = round(value * 44.1): delay D + 1 samples (not rate-scaled)
//   4 threshold    T = 8 * expCurve10(value / 128): 2^-7 at 0, 0.25 at 64, 8 at 128
//   5 ratio        slope s = value / 128 (0 none, 1 limiting)
//   6 attack       2^(-12 value / 128), smoothing while the gain falls
//   7 release      2^(-16 value / 128), smoothing while the gain rises
//   8 makeup       2^((value - 64) / 16), times T unless normalising
//
// The look-ahead line and the RMS window (kCompressorLineFloats floats) belong
// to the owner, as does the scratch of 2n floats each render uses.
#pragma once

#include <cstdint>
#include <type_traits>

#include "synth/units/LaneScalar.h"
#include "synth/units/SynthMath.h"

namespace synth {

enum class Detector : int32_t {
    LinkedPeak = 0,
    LinkedRms = 1,
    StereoPeak = 2,
    StereoRms = 3,
};

constexpr int32_t kCompressorParamCount = 9;
constexpr int32_t kCompressorLookAheadFrames = 5700;
constexpr int32_t kCompressorRmsWindow = 8192;  // frames of squares per side
constexpr int32_t kCompressorLineFloats = 2 * kCompressorLookAheadFrames + 2 * kCompressorRmsWindow;
constexpr int32_t kCompressorModeOff = 4;  // mode word bit: the unit does nothing
constexpr uint32_t kCompressorDetectorMask = 3u;
constexpr float kCompressorPeakDecay = 0.9998f;
constexpr float kCompressorRmsScale = 0.011048543f;  // 1 / sqrt(8192), the window length
static_assert((kCompressorRmsWindow & (kCompressorRmsWindow - 1)) == 0,
              "the RMS index wraps with a mask");

// f(std::integral_constant<Detector, D>{}) for the detector D that d names:
// each detector's loop is an instantiation of its own.
template <class F>
[[gnu::always_inline]] inline auto withDetector(Detector d, F&& f) {
    using enum Detector;
    switch (d) {
        case LinkedPeak:
            return f(std::integral_constant<Detector, LinkedPeak>{});
        case LinkedRms:
            return f(std::integral_constant<Detector, LinkedRms>{});
        case StereoPeak:
            return f(std::integral_constant<Detector, StereoPeak>{});
        case StereoRms:
            break;
    }
    return f(std::integral_constant<Detector, StereoRms>{});
}

// The detector's and the gain's per-sample maths, for one side (LaneScalar)
// or sides in lanes (the global mix tail's pair kernel): the peak envelope...
template <class T>
[[gnu::always_inline]] inline T compressorPeak(T input, T peak) {
    return maximum(absolute(input),
                   T::broadcast(kCompressorPeakDecay) * peak + T::broadcast(kDenormalOffset));
}
// ...the level of a running sum of squares, relative to the threshold (rounding
// error can leave the sum slightly below zero once the window falls silent:
// the level is zero then, never NaN)...
template <class T>
[[gnu::always_inline]] inline T compressorRmsLevel(T sum, T invThreshold) {
    return squareRoot(maximum(sum, T::broadcast(0.0f))) * T::broadcast(kCompressorRmsScale) *
           invThreshold;
}
// ...the gain a level asks for...
template <class T>
[[gnu::always_inline]] inline T compressorGainTarget(T level, T slope) {
    const T one = T::broadcast(1.0f);
    return selectEither(
        lessThan(level, one), [&] { return one; },
        [&] { return one / (one + (level - one) * slope); });
}
// ...and the gain smoothed towards its target: by release while it rises,
// else by attack.
template <class T>
[[gnu::always_inline]] inline T compressorSmoothGain(T gain, T target, T attack, T release) {
    return gain + (target - gain) * select(notBelow(target, gain), release, attack);
}

// One side's running levels and gain. Linked detectors work on the left's
// levels and keep the right's equal to them.
template <class T>
struct CompressorSide {
    T gain;
    T peak;    // the peak detectors' envelope
    T rmsSum;  // the RMS detectors' sum over the window
};

// The derived coefficients.
template <class T>
struct CompressorCoefs {
    T invThreshold;  // 1 / T
    T slope;
    T makeup;
    T attack;
    T release;
};

struct Compressor {
    // Parameters as given.
    int32_t modeWord = 0;

    CompressorCoefs<float> coefs{};
    int32_t lookAhead = 0;  // D: the line holds D + 1 frames

    // Running state.
    int32_t previousModeWord = 0;
    float* lookAheadLine = nullptr;  // interleaved frames of x / T
    float* rmsWindow = nullptr;      // interleaved squares, one shared index
    int32_t lookAheadIndex = 0;
    CompressorSide<float> left{};
    CompressorSide<float> right{};
    int32_t rmsIndex = 0;

    // Hands the unit its kCompressorLineFloats floats, owned by the caller.
    void attachLines(float* lines);
    // Everything to zero (gains and lines included); lines must be attached.
    void reset();
    // Takes kCompressorParamCount values. A changed mode word restarts the
    // detector and sets both gains to 1.
    void setParams(const float* params);
    // n interleaved stereo frames in place. Does nothing while the mode word
    // is off. When scratch is not null it receives the 2n detector levels.
    void render(float* buffer, int32_t n, float* scratch);
    // The detector the mode word selects (forced inline: the AVX lane kernels
    // call it, see Lanes.h).
    [[gnu::always_inline]] Detector detector() const {
        return static_cast<Detector>(static_cast<uint32_t>(modeWord) & kCompressorDetectorMask);
    }
    // render's work on one frame in three steps, for loops that run the
    // compressor beside other units (on a local copy of the unit, so its
    // state stays in registers): the level of a frame relative to the
    // threshold, per side (linked detectors give both sides the level of
    // (left + right) / 2)...
    template <Detector kDetector>
    void detect(float leftIn, float rightIn, float& levelLeft, float& levelRight);
    // ...the gains those levels ask for...
    template <Detector kDetector>
    void gainTargets(float levelLeft, float levelRight, float& targetLeft,
                     float& targetRight) const {
        targetLeft = gainTarget(levelLeft);
        targetRight = linked(kDetector) ? targetLeft : gainTarget(levelRight);
    }
    // ...and the frame through the look-ahead line and the gains smoothed
    // towards their targets.
    void applyGain(float& leftIo, float& rightIo, float targetLeft, float targetRight);

  private:
    float gainTarget(float level) const {
        return onScalars<compressorGainTarget<LaneScalar>>(level, coefs.slope);
    }
    // Linked detectors give both sides one level, so one target serves both.
    static constexpr bool linked(Detector detector) {
        return detector == Detector::LinkedPeak || detector == Detector::LinkedRms;
    }
};

template <Detector kDetector>
inline void Compressor::detect(float leftIn, float rightIn, float& levelLeft, float& levelRight) {
    const float invT = coefs.invThreshold;
    auto rmsLevel = [invT](float sum) {
        return onScalars<compressorRmsLevel<LaneScalar>>(sum, invT);
    };
    const uint32_t index = static_cast<uint32_t>(rmsIndex);
    if constexpr (kDetector == Detector::LinkedPeak) {
        const float m = (leftIn + rightIn) * 0.5f;
        left.peak = onScalars<compressorPeak<LaneScalar>>(m, left.peak);
        right.peak = left.peak;
        levelLeft = left.peak * invT;
        levelRight = levelLeft;
    } else if constexpr (kDetector == Detector::LinkedRms) {
        const float m = (leftIn + rightIn) * 0.5f + kDenormalOffset;
        const float square = m * m;
        left.rmsSum = left.rmsSum - rmsWindow[2 * index] + square;
        right.rmsSum = left.rmsSum;
        rmsWindow[2 * index] = square;
        rmsIndex = static_cast<int32_t>((index + 1) & (kCompressorRmsWindow - 1));
        levelLeft = rmsLevel(left.rmsSum);
        levelRight = levelLeft;
    } else if constexpr (kDetector == Detector::StereoPeak) {
        left.peak = onScalars<compressorPeak<LaneScalar>>(leftIn, left.peak);
        right.peak = onScalars<compressorPeak<LaneScalar>>(rightIn, right.peak);
        levelLeft = left.peak * invT;
        levelRight = right.peak * invT;
    } else {
        // The offset goes in before squaring, so each sum stays the sum of its window.
        const float mL = leftIn + kDenormalOffset;
        const float mR = rightIn + kDenormalOffset;
        const float squareL = mL * mL;
        const float squareR = mR * mR;
        left.rmsSum = left.rmsSum - rmsWindow[2 * index] + squareL;
        right.rmsSum = right.rmsSum - rmsWindow[2 * index + 1] + squareR;
        rmsWindow[2 * index] = squareL;
        rmsWindow[2 * index + 1] = squareR;
        rmsIndex = static_cast<int32_t>((index + 1) & (kCompressorRmsWindow - 1));
        levelLeft = rmsLevel(left.rmsSum);
        levelRight = rmsLevel(right.rmsSum);
    }
}

inline void Compressor::applyGain(float& leftIo, float& rightIo, float targetLeft,
                                  float targetRight) {
    const float invT = coefs.invThreshold;
    const int32_t k = lookAheadIndex;
    const float oldL = lookAheadLine[2 * k];
    const float oldR = lookAheadLine[2 * k + 1];
    lookAheadLine[2 * k] = leftIo * invT;
    lookAheadLine[2 * k + 1] = rightIo * invT;
    // Also wraps an index left beyond a look-ahead that has just shrunk.
    lookAheadIndex = k + 1 > lookAhead ? 0 : k + 1;
    left.gain = onScalars<compressorSmoothGain<LaneScalar>>(left.gain, targetLeft, coefs.attack,
                                                            coefs.release);
    right.gain = onScalars<compressorSmoothGain<LaneScalar>>(right.gain, targetRight, coefs.attack,
                                                             coefs.release);
    leftIo = oldL * coefs.makeup * left.gain;
    rightIo = oldR * coefs.makeup * right.gain;
}

}  // namespace synth
