#include "synth/units/SynthMath.h"

#include <cmath>

namespace synth {

namespace {

// int32 range as floats; 2^31 itself is already out of range.
constexpr float kInt32Low = -2147483648.0f;
constexpr float kInt32High = 2147483648.0f;
constexpr int32_t kIntegerIndefinite = INT32_MIN;

}  // namespace

float clampParam(float value) {
    return value < kParamMin ? kParamMin : (value > kParamMax ? kParamMax : value);
}

float exp2Full(float x) {
    // Double precision keeps the result correctly rounded to single for every x.
    return static_cast<float>(std::exp2(static_cast<double>(x)));
}

float expCurve10(float x) {
    return exp2Full(10.0f * (x - 1.0f));
}

float expCurve11(float x) {
    return exp2Full(11.0f * (x - 1.0f));
}

float powPositive(float x, float y) {
    return static_cast<float>(
        std::exp2(static_cast<double>(y) * std::log2(static_cast<double>(x))));
}

float approxSin(float x) {
    float r = x - kTwoPi * std::trunc(x / kTwoPi);
    if (r < 0.0f) r += kTwoPi;
    float y;
    if (r > kThreeHalfPi) {
        y = r - kTwoPi;
    } else if (r > kHalfPi) {
        y = kPi - r;
    } else {
        y = r;
    }
    return sinPoly(y);
}

int32_t roundToInt(float x) {
    const float r = std::nearbyint(x);
    if (!(r >= kInt32Low && r < kInt32High)) return kIntegerIndefinite;
    return static_cast<int32_t>(r);
}

uint32_t roundToPhase(float x) {
    return static_cast<uint32_t>(roundToInt(x));
}

}  // namespace synth
