/*
 * Pins the numeric helpers shared by the synth units to exact values. They cover rounding to an
 * int and to a phase, reading a phase's fraction, exponential curves, parameter clamping, and the
 * sine and arctangent approximations. Most checks use EXPECT_EQ rather than a tolerance, so any
 * change to a helper's arithmetic shows up here as a changed bit. The sine and arctangent tests
 * sweep long ranges and keep the worst error seen, so one bad region fails even when most samples
 * pass.
 */
#include "synth/units/SynthMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace synth {
namespace {

// One input to roundToInt and the int32 it must give. INT32_MIN serves as the out-of-range marker,
// so an exact -2^31 and an overflow both read as INT32_MIN.
struct RoundCase {
    float input;
    int32_t expected;
};

TEST(SynthMathTest, RoundToIntIsNearestTiesToEvenAndMarksOutOfRange) {
    // Ties go to the even neighbour (2.5 gives 2, 3.5 gives 4, -2.5 gives -2), not away from zero.
    // Any float at or past 2^31 in size, NaN or infinity gives INT32_MIN.
    const RoundCase cases[] = {
        {2.5f, 2},
        {3.5f, 4},
        {-2.5f, -2},
        {2.6f, 3},  // a modulated mode of 2.6 selects 3
        {-0.4f, 0},
        {128.0f, 128},
        {-2147483648.0f, INT32_MIN},
        {2147483520.0f, 2147483520},  // largest float below 2^31
        {2147483648.0f, INT32_MIN},   // 2^31 does not fit
        {1.0e10f, INT32_MIN},
        {-1.0e10f, INT32_MIN},
        {std::numeric_limits<float>::quiet_NaN(), INT32_MIN},
        {std::numeric_limits<float>::infinity(), INT32_MIN},
    };
    for (const RoundCase& c : cases) {
        EXPECT_EQ(roundToInt(c.input), c.expected) << "input " << c.input;
    }
}

TEST(SynthMathTest, RoundToPhaseOfTwoToThe31DoublesToZero) {
    // A phase is a modular uint32 turn. 2^31 is half a turn and doubling it wraps to 0, while -1
    // wraps to 0xFFFFFFFF instead of being clamped.
    const uint32_t half = roundToPhase(2147483648.0f);
    EXPECT_EQ(half, 0x80000000u);
    EXPECT_EQ(2u * half, 0u);
    EXPECT_EQ(roundToPhase(1073741824.0f), 0x40000000u);
    EXPECT_EQ(roundToPhase(-1.0f), 0xFFFFFFFFu);
}

TEST(SynthMathTest, PhaseFractionReadsTheTop23Bits) {
    // The fraction is phase >> 9 over 2^23, so the low 9 bits never reach it. 511 still reads 0,
    // and 512 is the first step of 2^-23.
    const struct {
        uint32_t phase;
        float expected;
    } cases[] = {
        {0u, 0.0f},           {511u, 0.0f},        {512u, 1.0f / 8388608.0f},
        {0x40000000u, 0.25f}, {0x80000000u, 0.5f}, {0xFFFFFFFFu, 1.0f - 1.0f / 8388608.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(phaseFraction(c.phase), c.expected) << std::hex << c.phase;
    }
}

TEST(SynthMathTest, ExponentialsAreExactAtIntegerPowersAndFullPrecisionBetween) {
    EXPECT_EQ(exp2Full(0.0f), 1.0f);
    EXPECT_EQ(exp2Full(10.0f), 1024.0f);
    EXPECT_EQ(exp2Full(-11.0f), 1.0f / 2048.0f);
    EXPECT_EQ(exp2Full(-130.0f), std::ldexp(1.0f, -130));  // denormal range still scaled
    EXPECT_EQ(exp2Full(0.5f), static_cast<float>(std::sqrt(2.0)));
    EXPECT_EQ(exp2Full(-5.5f), static_cast<float>(std::exp2(-5.5)));

    // At the points checked, expCurve10(x) equals 2^(10x - 10): 0 gives 1/1024, 0.5 gives 1/32 and
    // 1 gives 1. expCurve11 spans 1/2048 to 1 in the same way.
    EXPECT_EQ(expCurve10(0.0f), 1.0f / 1024.0f);
    EXPECT_EQ(expCurve10(0.5f), 1.0f / 32.0f);
    EXPECT_EQ(expCurve10(1.0f), 1.0f);
    EXPECT_EQ(expCurve11(0.0f), 1.0f / 2048.0f);
    EXPECT_EQ(expCurve11(1.0f), 1.0f);

    // Exact at whole powers and square roots; elsewhere within a few ulps of std::pow.
    EXPECT_EQ(powPositive(2.0f, 10.0f), 1024.0f);
    EXPECT_EQ(powPositive(9.0f, 0.5f), 3.0f);
    EXPECT_FLOAT_EQ(powPositive(0.3f, 1.7f), std::pow(0.3f, 1.7f));
}

TEST(SynthMathTest, ClampParamKeepsTheParameterScale) {
    // Clamps to the 0..128 parameter scale and keeps fractions such as 64.5.
    EXPECT_EQ(clampParam(-3.0f), 0.0f);
    EXPECT_EQ(clampParam(0.0f), 0.0f);
    EXPECT_EQ(clampParam(64.5f), 64.5f);
    EXPECT_EQ(clampParam(128.0f), 128.0f);
    EXPECT_EQ(clampParam(200.0f), 128.0f);
}

TEST(SynthMathTest, SinPolyIsTheOddPolynomial) {
    EXPECT_EQ(sinPoly(0.0f), 0.0f);
    EXPECT_EQ(sinPoly(-0.7f), -sinPoly(0.7f));
    EXPECT_NEAR(sinPoly(kHalfPi), 1.0f, 1e-4f);
    // Pinned to the bit: the coefficients and the evaluation order (Horner,
    // no fused multiply-add) decide the song's oscillator output.
    EXPECT_EQ(sinPoly(1.0f), 0x1.aed502p-1f);
}

TEST(SynthMathTest, ApproxSinFollowsSineOverManyCycles) {
    float worst = 0.0f;
    // Samples every 0.01 from 0 to 40 and keeps the worst absolute error against the
    // double-precision sine. The 2e-4 bound therefore checks the range reduction across every
    // cycle, not only the polynomial near zero.
    for (int i = 0; i <= 4000; ++i) {
        const float x = 0.01f * static_cast<float>(i);  // 0 .. 40, over six cycles
        worst = std::fmax(worst, std::fabs(approxSin(x) - std::sin(static_cast<double>(x))));
    }
    EXPECT_LT(worst, 2e-4f);
    EXPECT_EQ(approxSin(0.0f), 0.0f);
}

TEST(SynthMathTest, ApproxSinFoldsNegativeArguments) {
    // Phase modulation by a buffer below -0.5 gives negative arguments; they
    // must stay on the sine rather than run the polynomial out of its range.
    for (float x : {-0.5f, -2.0f, -3.0f, -4.5f, -6.0f, -10.0f}) {
        EXPECT_NEAR(approxSin(x), std::sin(static_cast<double>(x)), 2e-4) << "x " << x;
    }
}

TEST(SynthMathTest, ApproxAtanIsCloseOddAndMonotonic) {
    EXPECT_NEAR(approxAtan(1.0f) / std::atan(1.0f), 1.0f, 1e-4f);
    // Starts at -pi/2, the lower bound of atan, so the first sample is checked too.
    float previous = -kHalfPi;
    float worst = 0.0f;
    for (int i = -100000; i <= 100000; ++i) {
        // v = s|s| for s from -100 to 100 in steps of 0.001 gives signed squares up to ±10000,
        // densest near zero where atan bends most.
        const float v = 0.001f * static_cast<float>(i) * std::fabs(0.001f * static_cast<float>(i));
        const float a = approxAtan(v);
        // ASSERT stops at the first step backwards instead of reporting every later sample.
        ASSERT_GE(a, previous) << "v " << v;
        // Odd symmetry is exact, not merely within tolerance.
        EXPECT_EQ(a, -approxAtan(-v));
        worst = std::fmax(worst, std::fabs(a - std::atan(v)));
        previous = a;
    }
    EXPECT_LT(worst, 5e-3f);
    EXPECT_NEAR(approxAtan(1.0e6f), kHalfPi, 1e-5f);
    // The sign of -0 survives, so approxAtan(-0) is not +0.
    EXPECT_TRUE(std::signbit(approxAtan(-0.0f)));
}

}  // namespace
}  // namespace synth
