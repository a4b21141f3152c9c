#include "synth/units/RateConstants.h"

#include <cmath>
#include <numbers>

#include "synth/units/SynthMath.h"

namespace synth {

namespace {

constexpr float kReferenceRate = 44100.0f;
constexpr float kMiddleCHz = 261.62558f;
// The oscillator increment scale is 2^31 while a cycle is 2^32, so key 60
// sounds an octave below middle C.
constexpr float kPitchScale = 2147483648.0f;
constexpr double kShelfHz = 150.0;
constexpr float kDcCutoff = 126.0f;
constexpr float kReferenceFrame = 128.0f;

}  // namespace

RateConstants RateConstants::compute(float sampleRate) {
    RateConstants c;
    c.pitchBase = kMiddleCHz * kPitchScale / sampleRate;
    c.rateScale = kReferenceRate / sampleRate;
    const double shelfAngle = 2.0 * std::numbers::pi * kShelfHz / static_cast<double>(sampleRate);
    c.shelfSin = static_cast<float>(sinDouble(shelfAngle));
    c.shelfCos = static_cast<float>(cosDouble(shelfAngle));
    c.dcCoef = 1.0f - kDcCutoff / sampleRate;
    // The extra half before round-to-even is deliberate: 128.5 rounds to 128, 139.8 to 140.
    c.frameLength = roundToInt(kReferenceFrame * sampleRate / kReferenceRate + 0.5f);
    c.frameStep = 1.0f / static_cast<float>(c.frameLength);
    return c;
}

}  // namespace synth
