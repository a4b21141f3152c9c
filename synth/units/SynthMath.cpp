#include "synth/units/SynthMath.h"

#include <cmath>

namespace synth {

namespace {

constexpr float kSinC3 = -0.16666f;
constexpr float kSinC5 = 0.0083143f;
constexpr float kSinC7 = -0.00018542f;

// The two arctangent branches carry slightly different numerator constants;
// both are kept as they were tuned.
constexpr float kAtanLowNum = 0.43157974f;
constexpr float kAtanHighNum = 0.431597974f;
constexpr float kAtanDen2 = 0.76443945f;
constexpr float kAtanDen4 = 0.05831938f;

// int32 range as floats; 2^31 itself is already out of range.
constexpr float kInt32Low = -2147483648.0f;
constexpr float kInt32High = 2147483648.0f;
constexpr int32_t kIntegerIndefinite = INT32_MIN;

constexpr float kPhaseFractionScale = 1.0f / 8388608.0f;  // 2^-23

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

float sinPoly(float y) {
    const float y2 = y * y;
    return y * (1.0f + y2 * (kSinC3 + y2 * (kSinC5 + y2 * kSinC7)));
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

float approxAtan(float v) {
    const float t = std::fabs(v);
    const float t2 = t * t;
    float a;
    if (t < 1.0f) {
        a = t * (kAtanLowNum * t2 + 1.0f) / (t2 * (kAtanDen4 * t2 + kAtanDen2) + 1.0f);
    } else {
        a = kHalfPi - t * (t2 + kAtanHighNum) / (t2 * (t2 + kAtanDen2) + kAtanDen4);
    }
    return std::signbit(v) ? -a : a;
}

int32_t roundToInt(float x) {
    const float r = std::nearbyint(x);
    if (!(r >= kInt32Low && r < kInt32High)) return kIntegerIndefinite;
    return static_cast<int32_t>(r);
}

uint32_t roundToPhase(float x) {
    return static_cast<uint32_t>(roundToInt(x));
}

float phaseFraction(uint32_t u) {
    return static_cast<float>(u >> 9) * kPhaseFractionScale;
}

}  // namespace synth
