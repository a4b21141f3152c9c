// Shared arithmetic of the synth units: parameter clamp, exact and curved
// exponentials, the polynomial sine and arctangent, and the float-to-integer
// conversions with the rounding and out-of-range results the units rely on.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "synth/units/LaneScalar.h"

namespace synth {

// Every unit parameter lives on this scale: a patch byte plus modulation.
constexpr float kParamMin = 0.0f;
constexpr float kParamMax = 128.0f;
// Centred parameters count from here.
constexpr float kParamCentre = 64.0f;

// 2^-18 added to recursive filter inputs so their state never goes denormal.
constexpr float kDenormalOffset = 1.0f / 262144.0f;

// 2*pi as the single-precision constant the waveforms use.
constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kThreeHalfPi = 4.712389f;

// Linear congruential step shared by the oscillator noise and the LFO sample-and-hold.
constexpr uint32_t kRandomMultiplier = 0x0BB38435u;
constexpr uint32_t kRandomIncrement = 0x3619636Bu;
constexpr uint32_t nextRandom(uint32_t state) {
    return state * kRandomMultiplier + kRandomIncrement;
}

// Clamps a modulated parameter to 0..128.
float clampParam(float value);

// 2^x for any real x, to full single precision (no table).
float exp2Full(float x);
// 2^(10 (x - 1)): maps x = value / 128 from 0..1 onto 2^-10..1.
float expCurve10(float x);
// 2^(11 (x - 1)): maps x = value / 128 from 0..1 onto 2^-11..1.
float expCurve11(float x);
// x^y for x > 0, as 2^(y log2 x).
float powPositive(float x, float y);

// Elementary functions in double precision from + - * / and sqrt alone (no C
// library calls, no fused multiply-add), so every system and compiler gets the
// same bits. Each is within a few double ulps, far below a float ulp.
// exp2Double, expDouble: any x (overflow gives infinity, underflow 0).
double exp2Double(double x);
double expDouble(double x);
// x > 0.
double log2Double(double x);
// Accurate for |x| below about 1e5; the synth only asks for angles of a few turns.
double sinDouble(double x);
double cosDouble(double x);
double atanDouble(double x);

// The float functions the synth's control code calls: computed in double
// and rounded once.
float atanFloat(float x);
float expFloat(float x);
float cosFloat(float x);

// Polynomial sine coefficients.
constexpr float kSinC3 = -0.16666f;
constexpr float kSinC5 = 0.0083143f;
constexpr float kSinC7 = -0.00018542f;

// The two arctangent branches carry slightly different numerator constants;
// both are kept as they were tuned.
constexpr float kAtanLowNum = 0.43157974f;
constexpr float kAtanHighNum = 0.431597974f;
constexpr float kAtanDen2 = 0.76443945f;
constexpr float kAtanDen4 = 0.05831938f;

constexpr float kPhaseFractionScale = 1.0f / 8388608.0f;  // 2^-23

// The per-sample helpers below are inline: they sit in the oscillator and
// distortion loops, and a call per sample costs more than their arithmetic.

// The odd polynomial that approximates sin on [-pi/2, pi/2].
inline float sinPoly(float y) {
    const float y2 = y * y;
    return y * (1.0f + y2 * (kSinC3 + y2 * (kSinC5 + y2 * kSinC7)));
}
// Sine for x >= 0 via range reduction to [-pi/2, pi/2] and sinPoly. Negative
// arguments are folded into the first cycle too, so the polynomial never runs
// outside its range.
float approxSin(float x);
// Rational arctangent of a value or a lane of values; monotonic and
// approaching +-pi/2. Lanes take both branches and keep the one their value
// selects; one value works out only its own.
template <class V>
V approxAtanStep(V v) {
    const V one = V::broadcast(1.0f);
    const V t = absolute(v);
    const V t2 = t * t;
    const V a = selectEither(
        lessThan(t, one),
        [&] {
            return t * (V::broadcast(kAtanLowNum) * t2 + one) /
                   (t2 * (V::broadcast(kAtanDen4) * t2 + V::broadcast(kAtanDen2)) + one);
        },
        [&] {
            return V::broadcast(kHalfPi) -
                   t * (t2 + V::broadcast(kAtanHighNum)) /
                       (t2 * (t2 + V::broadcast(kAtanDen2)) + V::broadcast(kAtanDen4));
        });
    return flipSignBy(a, v);
}
inline float approxAtan(float v) {
    return approxAtanStep(LaneScalar{v}).v;
}

// Nearest integer, ties to even. Values outside the int32 range (and NaN) give
// INT32_MIN, the integer-indefinite result of the original hardware conversion.
int32_t roundToInt(float x);
// The same conversion with the result read as an unsigned 32-bit phase:
// 2^31 (out of range) gives 0x80000000, so doubling it yields 0.
uint32_t roundToPhase(float x);
// Top 23 bits of a 32-bit phase as a fraction in [0, 1): (u >> 9) / 2^23.
// Whether v is subnormal (non-zero and below the smallest normal float),
// from its bits, whatever the processor's denormal modes.
inline bool isSubnormal(float v) {
    constexpr uint32_t kMagnitudeBits = 0x7FFFFFFFu;
    constexpr uint32_t kMantissaBits = 0x007FFFFFu;
    return ((std::bit_cast<uint32_t>(v) & kMagnitudeBits) - 1u) < kMantissaBits;
}

// Forced inline: the lane kernels built with AVX call it, and an out-of-line
// copy built there could stand in for everyone's.
[[gnu::always_inline]] inline float phaseFraction(uint32_t u) {
    return static_cast<float>(u >> 9) * kPhaseFractionScale;
}

}  // namespace synth
