// ModDelay: stereo delay with read positions swept by a triangle LFO, linear
// interpolation and feedback. Serves as the channels' chorus / flanger (in
// place, with a dry part, lines of 2048) and as the global echo (reads the
// mono delay send bus, adds only the delayed signal, lines of 32768).
//
// Parameter block (each 0..128; "unit" = (mask - 1023) / 128 samples):
//   0 mix           wet = (value - 64) / 64, dry = 1 - |wet|; 64 is inert
//   1 feedback      fb = (value - 64) / 64
//   2 delay left    dL = round(value * unit) samples
//   3 delay right   dR = round(value * unit) samples
//   4 rate          LFO phase step = round(expCurve10(value / 128) * 1973915.5 * rateScale)
//   5 depth         sweep = round(value / 128 * 1023) samples
//   6 stereo phase  right LFO offset = 2 * round((value - 64) / 128 * 2^31)
//
// The right side delays by d + fraction samples, the left by one sample less,
// d being the delay plus the current sweep. The lines belong to the owner.
#pragma once

#include <cstdint>

namespace synth {

constexpr int32_t kModDelayParamCount = 7;
constexpr uint32_t kChorusLineMask = 2047;  // channel chorus lines: 2048 samples
constexpr uint32_t kEchoLineMask = 32767;   // global echo lines: 32768 samples

struct ModDelay {
    // Parameters as given: none kept, setParams derives everything at once.

    // Derived coefficients.
    float wet = 0.0f;  // 0 makes the unit inert
    float dry = 0.0f;
    float feedback = 0.0f;
    uint32_t delayLeft = 0;  // whole samples
    uint32_t delayRight = 0;
    uint32_t rate = 0;    // LFO phase step per sample; 2^32 is one cycle
    uint32_t depth = 0;   // sweep in samples
    uint32_t offset = 0;  // right LFO phase offset

    // Running state.
    float* leftLine = nullptr;  // mask + 1 floats each, owned by the caller
    float* rightLine = nullptr;
    uint32_t mask = 0;
    uint32_t writeIndex = 0;
    uint32_t phase = 0;

    // Hands the unit its two lines of mask + 1 floats (mask + 1 a power of two
    // above 1024).
    void attachLines(float* left, float* right, uint32_t lineMask);
    // Write index and LFO phase to zero, both lines cleared. Lines must be attached.
    void reset();
    // Takes kModDelayParamCount values.
    void setParams(const float* params);
    // Channel use: n interleaved stereo frames in place.
    void renderInPlace(float* buffer, int32_t n);
    // Global use: reads n mono send values, adds n stereo frames to the main mix.
    void renderSend(const float* send, float* mainMix, int32_t n);
};

}  // namespace synth
