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

struct Compressor {
    // Parameters as given.
    int32_t modeWord = 0;

    // Derived coefficients.
    float invThreshold = 0.0f;  // 1 / T
    float slope = 0.0f;
    float makeup = 0.0f;
    float attack = 0.0f;
    float release = 0.0f;
    int32_t lookAhead = 0;  // D: the line holds D + 1 frames

    // Running state.
    int32_t previousModeWord = 0;
    float* lookAheadLine = nullptr;  // interleaved frames of x / T
    float* rmsWindow = nullptr;      // interleaved squares, one shared index
    int32_t lookAheadIndex = 0;
    float gainLeft = 0.0f;
    float gainRight = 0.0f;
    float peakLeft = 0.0f;  // linked detectors use the left envelope and sum
    float peakRight = 0.0f;
    float rmsSumLeft = 0.0f;
    float rmsSumRight = 0.0f;
    int32_t rmsIndex = 0;

    // Hands the unit its kCompressorLineFloats floats, owned by the caller.
    void attachLines(float* lines);
    // Everything to zero (gains and lines included); lines must be attached.
    void reset();
    // Takes kCompressorParamCount values. A changed mode word restarts the
    // detector and sets both gains to 1.
    void setParams(const float* params);
    // n interleaved stereo frames in place; scratch holds 2n floats for the
    // detector levels. Does nothing while the mode word is off.
    void render(float* buffer, int32_t n, float* scratch);
};

}  // namespace synth
