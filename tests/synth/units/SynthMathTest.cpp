#include "synth/units/SynthMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "synth/units/RateConstants.h"

namespace synth {
namespace {

struct RoundCase {
    float input;
    int32_t expected;
};

TEST(SynthMathTest, RoundToIntIsNearestTiesToEvenAndMarksOutOfRange) {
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
    const uint32_t half = roundToPhase(2147483648.0f);
    EXPECT_EQ(half, 0x80000000u);
    EXPECT_EQ(2u * half, 0u);
    EXPECT_EQ(roundToPhase(1073741824.0f), 0x40000000u);
    EXPECT_EQ(roundToPhase(-1.0f), 0xFFFFFFFFu);
}

TEST(SynthMathTest, PhaseFractionReadsTheTop23Bits) {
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

    EXPECT_EQ(expCurve10(0.0f), 1.0f / 1024.0f);
    EXPECT_EQ(expCurve10(0.5f), 1.0f / 32.0f);
    EXPECT_EQ(expCurve10(1.0f), 1.0f);
    EXPECT_EQ(expCurve11(0.0f), 1.0f / 2048.0f);
    EXPECT_EQ(expCurve11(1.0f), 1.0f);

    EXPECT_EQ(powPositive(2.0f, 10.0f), 1024.0f);
    EXPECT_EQ(powPositive(9.0f, 0.5f), 3.0f);
    EXPECT_FLOAT_EQ(powPositive(0.3f, 1.7f), std::pow(0.3f, 1.7f));
}

TEST(SynthMathTest, ClampParamKeepsTheParameterScale) {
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
    float previous = -kHalfPi;
    float worst = 0.0f;
    for (int i = -100000; i <= 100000; ++i) {
        const float v = 0.001f * static_cast<float>(i) * std::fabs(0.001f * static_cast<float>(i));
        const float a = approxAtan(v);
        ASSERT_GE(a, previous) << "v " << v;
        EXPECT_EQ(a, -approxAtan(-v));
        worst = std::fmax(worst, std::fabs(a - std::atan(v)));
        previous = a;
    }
    EXPECT_LT(worst, 5e-3f);
    EXPECT_NEAR(approxAtan(1.0e6f), kHalfPi, 1e-5f);
    EXPECT_TRUE(std::signbit(approxAtan(-0.0f)));
}

struct DoubleFunctionCase {
    const char* name;
    double (*ours)(double);
    double (*library)(double);
    double low;
    double high;
    // Below this size the error is judged absolutely: the C libraries'
    // own sin and cos lose relative precision near their zeros.
    double floor;
};

double libraryExp2(double x) {
    return std::exp2(x);
}
double libraryExp(double x) {
    return std::exp(x);
}
double libraryLog2(double x) {
    return std::log2(x);
}
double librarySin(double x) {
    return std::sin(x);
}
double libraryCos(double x) {
    return std::cos(x);
}
double libraryAtan(double x) {
    return std::atan(x);
}

// The synth's own functions must stay within a few double ulps of the C
// library's, so that rounded to float they give the same values nearly always.
TEST(SynthMathTest, DoubleFunctionsAgreeWithTheLibraryToAFewUlps) {
    constexpr int kSteps = 20000;
    constexpr double kMaxRelativeError = 4.0 * std::numeric_limits<double>::epsilon();
    const DoubleFunctionCase cases[] = {
        {"exp2", exp2Double, libraryExp2, -140.0, 127.0, 0.0},
        {"exp", expDouble, libraryExp, -100.0, 88.0, 0.0},
        {"log2", log2Double, libraryLog2, 1.0e-6, 1.0e6, 0.0},
        {"sin", sinDouble, librarySin, -50.0, 50.0, 1.0},
        {"cos", cosDouble, libraryCos, -50.0, 50.0, 1.0},
        {"atan", atanDouble, libraryAtan, -1.0e4, 1.0e4, 0.0},
    };
    for (const DoubleFunctionCase& c : cases) {
        int worst = 0;
        for (int i = 0; i <= kSteps; ++i) {
            // Dense near 0 as well as across the range: a cubic walk.
            const double u = 2.0 * i / kSteps - 1.0;
            const double mid = 0.5 * (c.low + c.high);
            const double half = 0.5 * (c.high - c.low);
            double x = c.low > 0.0 ? c.low * std::pow(c.high / c.low, 0.5 * (u + 1.0))
                                   : mid + half * u * u * u;
            const double expected = c.library(x);
            const double got = c.ours(x);
            const double scale = std::max(std::fabs(expected), c.floor);
            if (std::fabs(got - expected) > kMaxRelativeError * scale) {
                if (++worst <= 3) {
                    ADD_FAILURE() << c.name << "(" << x << ") = " << got << ", library "
                                  << expected;
                }
            }
        }
        EXPECT_EQ(worst, 0) << c.name;
    }
}

TEST(SynthMathTest, DoubleFunctionsHandleTheEdgesOfTheirRanges) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(exp2Double(0.0), 1.0);
    EXPECT_EQ(exp2Double(10.0), 1024.0);
    EXPECT_EQ(exp2Double(-1074.0), std::ldexp(1.0, -1074));  // the smallest subnormal
    EXPECT_EQ(exp2Double(1024.0), inf);
    EXPECT_EQ(exp2Double(inf), inf);
    EXPECT_EQ(exp2Double(-inf), 0.0);
    EXPECT_EQ(expDouble(0.0), 1.0);
    EXPECT_EQ(expDouble(1000.0), inf);
    EXPECT_EQ(expDouble(-1000.0), 0.0);
    EXPECT_EQ(log2Double(1.0), 0.0);
    EXPECT_EQ(log2Double(1024.0), 10.0);
    EXPECT_EQ(log2Double(std::ldexp(1.0, -1074)), -1074.0);
    EXPECT_EQ(log2Double(0.0), -inf);
    EXPECT_EQ(log2Double(inf), inf);
    EXPECT_EQ(sinDouble(0.0), 0.0);
    EXPECT_EQ(cosDouble(0.0), 1.0);
    EXPECT_EQ(atanDouble(0.0), 0.0);
    EXPECT_EQ(atanDouble(inf), 1.5707963267948966);
    EXPECT_EQ(atanDouble(-inf), -1.5707963267948966);
    for (double (*f)(double) :
         {exp2Double, expDouble, log2Double, sinDouble, cosDouble, atanDouble}) {
        EXPECT_TRUE(std::isnan(f(nan)));
    }
    EXPECT_TRUE(std::isnan(log2Double(-1.0)));
    EXPECT_TRUE(std::isnan(sinDouble(inf)));
}

// These bits are what every build computes, whatever its C library: the sound
// of the show depends on them.
TEST(SynthMathTest, FloatResultsAreTheSameBitsOnEverySystem) {
    const struct {
        const char* what;
        float got;
        uint32_t bits;
    } cases[] = {
        {"atanFloat(0.5f)", atanFloat(0.5f), 0x3EED6338u},
        {"atanFloat(1.0f)", atanFloat(1.0f), 0x3F490FDBu},
        {"atanFloat(2.828427f)", atanFloat(2.828427f), 0x3F9D9014u},
        {"atanFloat(0.001f)", atanFloat(0.001f), 0x3A83126Cu},
        {"atanFloat(1000.0f)", atanFloat(1000.0f), 0x3FC8EF16u},
        {"expFloat(-0.0064114f)", expFloat(-0.0064114f), 0x3F7E5D2Bu},
        {"expFloat(-0.1f)", expFloat(-0.1f), 0x3F67A36Du},
        {"expFloat(1.5f)", expFloat(1.5f), 0x408F69FFu},
        {"cosFloat(0.3f)", cosFloat(0.3f), 0x3F7490EFu},
        {"cosFloat(1.4f)", cosFloat(1.4f), 0x3E2E0BDFu},
        {"cosFloat(2.0f)", cosFloat(2.0f), 0xBED51133u},
        {"exp2Full(-7.3f)", exp2Full(-7.3f), 0x3BCFEFC4u},
        {"exp2Full(3.7f)", exp2Full(3.7f), 0x414FEFC6u},
        {"expCurve10(0.37f)", expCurve10(0.37f), 0x3C4FEFC4u},
        {"powPositive(0.3f, 2.7f)", powPositive(0.3f, 2.7f), 0x3D1EB42Du},
        {"powPositive(5.0f, 0.5f)", powPositive(5.0f, 0.5f), 0x400F1BBDu},
        {"RateConstants::compute(44100.0f).shelfSin", RateConstants::compute(44100.0f).shelfSin,
         0x3CAF0F9Eu},
        {"RateConstants::compute(44100.0f).shelfCos", RateConstants::compute(44100.0f).shelfCos,
         0x3F7FF109u},
        {"RateConstants::compute(48000.0f).shelfSin", RateConstants::compute(48000.0f).shelfSin,
         0x3CA0D6D6u},
    };
    for (const auto& c : cases) {
        uint32_t bits = 0;
        std::memcpy(&bits, &c.got, sizeof(bits));
        EXPECT_EQ(bits, c.bits) << c.what << " = " << c.got;
    }
}

}  // namespace
}  // namespace synth
