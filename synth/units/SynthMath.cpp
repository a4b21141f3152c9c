#include "synth/units/SynthMath.h"

#include <array>
#include <bit>
#include <cmath>

namespace synth {

namespace {

// int32 range as floats; 2^31 itself is already out of range.
constexpr float kInt32Low = -2147483648.0f;
constexpr float kInt32High = 2147483648.0f;
constexpr int32_t kIntegerIndefinite = INT32_MIN;

constexpr double kLn2 = 0.6931471805599453094;
constexpr double kLog2E = 1.4426950408889634074;
// ln 2 and pi/2 split so that n times the first part is exact for the
// multiples the reductions use (Cody and Waite).
constexpr double kLn2High = 6.93147180369123816490e-01;
constexpr double kLn2Low = 1.90821492927058770002e-10;
constexpr double kHalfPiHigh = 1.57079632673412561417e+00;
constexpr double kHalfPiLow = 6.07710050650619224932e-11;
constexpr double kHalfPiDouble = 1.5707963267948966192;
constexpr double kTwoOverPi = 0.63661977236758134308;
constexpr double kSqrtHalf = 0.70710678118654752440;

constexpr int kExponentBias = 1023;
constexpr int kMantissaBits = 52;
constexpr int kMinExponent = -1022;
constexpr int kMaxExponent = 1023;
constexpr uint64_t kMantissaMask = (uint64_t{1} << kMantissaBits) - 1;
constexpr uint64_t kExponentMask = uint64_t{0x7FF};

// 1/k! for k = 0..14: e^r to well under a double ulp for |r| <= ln2 / 2.
constexpr double kExpCoefs[] = {1.0,
                                1.0,
                                1.0 / 2,
                                1.0 / 6,
                                1.0 / 24,
                                1.0 / 120,
                                1.0 / 720,
                                1.0 / 5040,
                                1.0 / 40320,
                                1.0 / 362880,
                                1.0 / 3628800,
                                1.0 / 39916800,
                                1.0 / 479001600,
                                1.0 / 6227020800.0,
                                1.0 / 87178291200.0};
constexpr int kExpTerms = sizeof(kExpCoefs) / sizeof(kExpCoefs[0]);

// Terms of the odd series used by log (atanh) and atan, enough for their
// reduced ranges (|s| <= 0.172 and |t| <= 0.199).
constexpr int kSeriesTerms = 13;
// Taylor terms of sin and cos, enough for |r| <= pi/4.
constexpr int kTrigTerms = 10;

// Beyond these, 2^x and e^x are infinite or 0 even as doubles.
constexpr double kExp2Limit = 2200.0;
constexpr double kExpLimit = 1600.0;

using SeriesCoefs = std::array<double, kSeriesTerms>;
using TrigCoefs = std::array<double, kTrigTerms>;

// 1 / (2k + 1), with alternating signs for atan.
constexpr SeriesCoefs oddSeriesCoefs(bool alternating) {
    SeriesCoefs c{};
    for (int k = 0; k < kSeriesTerms; ++k) {
        c[k] = ((alternating && k % 2 != 0) ? -1.0 : 1.0) / (2 * k + 1);
    }
    return c;
}

// (-1)^k / (2k + first)!, first 1 for sin, 0 for cos.
constexpr TrigCoefs trigCoefs(int first) {
    TrigCoefs c{};
    double coef = 1.0;
    for (int k = 0; k < kTrigTerms; ++k) {
        c[k] = coef;
        coef = -coef / ((2 * k + first + 1) * (2 * k + first + 2));
    }
    return c;
}

constexpr SeriesCoefs kAtanhCoefs = oddSeriesCoefs(false);
constexpr SeriesCoefs kAtanCoefs = oddSeriesCoefs(true);
constexpr TrigCoefs kSinCoefs = trigCoefs(1);
constexpr TrigCoefs kCosCoefs = trigCoefs(0);

double powerOfTwo(int n) {
    return std::bit_cast<double>(static_cast<uint64_t>(n + kExponentBias) << kMantissaBits);
}

double expReduced(double r) {
    double sum = kExpCoefs[kExpTerms - 1];
    for (int k = kExpTerms - 2; k >= 0; --k) sum = sum * r + kExpCoefs[k];
    return sum;
}

// value × 2^n, n integral; value is near 1, so only n decides over- and underflow.
double scaleByPowerOfTwo(double value, double n) {
    if (n > kMaxExponent) {
        if (n > 2 * kMaxExponent) return HUGE_VAL;
        return value * powerOfTwo(kMaxExponent) * powerOfTwo(static_cast<int>(n) - kMaxExponent);
    }
    if (n >= kMinExponent) return value * powerOfTwo(static_cast<int>(n));
    // Into the subnormal range in two steps; anything smaller is 0.
    if (n < 2 * kMinExponent) return 0.0;
    return value * powerOfTwo(static_cast<int>(n) - kMinExponent) * powerOfTwo(kMinExponent);
}

// t times the polynomial in t^2 with the given coefficients.
template <size_t N>
double oddPolynomial(double t, const std::array<double, N>& coefs) {
    const double t2 = t * t;
    double sum = 0.0;
    for (size_t k = N; k-- > 0;) sum = sum * t2 + coefs[k];
    return t * sum;
}

double evenPolynomial(double t, const TrigCoefs& coefs) {
    const double t2 = t * t;
    double sum = 0.0;
    for (size_t k = coefs.size(); k-- > 0;) sum = sum * t2 + coefs[k];
    return sum;
}

// sin (offset 0) or cos (offset 1) through the quadrant of x.
double sinQuadrant(double x, int offset) {
    if (x != x || x == HUGE_VAL || x == -HUGE_VAL) return std::nan("");
    const double k = std::nearbyint(x * kTwoOverPi);
    const double r = (x - k * kHalfPiHigh) - k * kHalfPiLow;
    switch ((static_cast<int64_t>(k) + offset) & 3) {
        case 0:
            return oddPolynomial(r, kSinCoefs);
        case 1:
            return evenPolynomial(r, kCosCoefs);
        case 2:
            return -oddPolynomial(r, kSinCoefs);
        default:
            return -evenPolynomial(r, kCosCoefs);
    }
}

}  // namespace

double exp2Double(double x) {
    if (x != x) return x;
    if (x > kExp2Limit) return HUGE_VAL;
    if (x < -kExp2Limit) return 0.0;
    const double n = std::nearbyint(x);
    return scaleByPowerOfTwo(expReduced((x - n) * kLn2), n);
}

double expDouble(double x) {
    if (x != x) return x;
    if (x > kExpLimit) return HUGE_VAL;
    if (x < -kExpLimit) return 0.0;
    const double n = std::nearbyint(x * kLog2E);
    return scaleByPowerOfTwo(expReduced((x - n * kLn2High) - n * kLn2Low), n);
}

double log2Double(double x) {
    if (!(x > 0.0)) return x == 0.0 ? -HUGE_VAL : std::nan("");
    if (x == HUGE_VAL) return x;
    uint64_t bits = std::bit_cast<uint64_t>(x);
    int exponent = static_cast<int>((bits >> kMantissaBits) & kExponentMask);
    if (exponent == 0) {
        // Subnormal: scale into the normal range first.
        x *= powerOfTwo(kMantissaBits + 1);
        bits = std::bit_cast<uint64_t>(x);
        exponent = static_cast<int>((bits >> kMantissaBits) & kExponentMask) - kMantissaBits - 1;
    }
    exponent -= kExponentBias;
    double m = std::bit_cast<double>((bits & kMantissaMask) |
                                     (static_cast<uint64_t>(kExponentBias) << kMantissaBits));
    // m in [sqrt(1/2), sqrt(2)), so the series argument stays small.
    if (m > 2.0 * kSqrtHalf) {
        m *= 0.5;
        ++exponent;
    }
    const double s = (m - 1.0) / (m + 1.0);
    return static_cast<double>(exponent) + 2.0 * oddPolynomial(s, kAtanhCoefs) * kLog2E;
}

double sinDouble(double x) {
    return sinQuadrant(x, 0);
}

double cosDouble(double x) {
    return sinQuadrant(x, 1);
}

double atanDouble(double x) {
    if (x != x) return x;
    const bool negative = x < 0.0;
    double t = negative ? -x : x;
    const bool inverted = t > 1.0;
    if (inverted) t = 1.0 / t;
    // atan t = 2 atan(t / (1 + sqrt(1 + t^2))), twice: |t| <= tan(pi/16).
    for (int i = 0; i < 2; ++i) t = t / (1.0 + std::sqrt(1.0 + t * t));
    double a = 4.0 * oddPolynomial(t, kAtanCoefs);
    if (inverted) a = kHalfPiDouble - a;
    return negative ? -a : a;
}

float atanFloat(float x) {
    return static_cast<float>(atanDouble(static_cast<double>(x)));
}

float expFloat(float x) {
    return static_cast<float>(expDouble(static_cast<double>(x)));
}

float cosFloat(float x) {
    return static_cast<float>(cosDouble(static_cast<double>(x)));
}

float clampParam(float value) {
    return value < kParamMin ? kParamMin : (value > kParamMax ? kParamMax : value);
}

float exp2Full(float x) {
    // Double precision keeps the result correctly rounded to single for every x.
    return static_cast<float>(exp2Double(static_cast<double>(x)));
}

float expCurve10(float x) {
    return exp2Full(10.0f * (x - 1.0f));
}

float expCurve11(float x) {
    return exp2Full(11.0f * (x - 1.0f));
}

float powPositive(float x, float y) {
    return static_cast<float>(
        exp2Double(static_cast<double>(y) * log2Double(static_cast<double>(x))));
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
