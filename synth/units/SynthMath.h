// Shared arithmetic of the synth units: parameter clamp, exact and curved
// exponentials, the polynomial sine and arctangent, and the float-to-integer
// conversions with the rounding and out-of-range results the units rely on.
#pragma once

#include <cstdint>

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

// The odd polynomial that approximates sin on [-pi/2, pi/2].
float sinPoly(float y);
// Sine for x >= 0 via range reduction to [-pi/2, pi/2] and sinPoly. Negative
// arguments are folded into the first cycle too, so the polynomial never runs
// outside its range.
float approxSin(float x);
// Rational arctangent; monotonic and approaching +-pi/2.
float approxAtan(float v);

// Nearest integer, ties to even. Values outside the int32 range (and NaN) give
// INT32_MIN, the integer-indefinite result of the original hardware conversion.
int32_t roundToInt(float x);
// The same conversion with the result read as an unsigned 32-bit phase:
// 2^31 (out of range) gives 0x80000000, so doubling it yields 0.
uint32_t roundToPhase(float x);
// Top 23 bits of a 32-bit phase as a fraction in [0, 1): (u >> 9) / 2^23.
float phaseFraction(uint32_t u);

}  // namespace synth
