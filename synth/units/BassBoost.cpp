/*
 * Implements the scalar bass boost. setParams turns one 0..128 value into slope-1 low-shelf biquad
 * coefficients, using the sine and cosine the rate constants supply. render runs the left and
 * right samples of interleaved frames through those coefficients in place. It copies each side's
 * float history into a LaneScalar record, steps every sample with the same step code the lanes
 * use, then stores the histories back.
 */
#include "synth/units/BassBoost.h"

#include <cmath>

#include "synth/units/LaneScalar.h"
#include "synth/units/RateConstants.h"
#include "synth/units/SynthMath.h"

namespace synth {

namespace {

constexpr float kParamScale = 1.0f / 128.0f;

}  // namespace

void BassBoost::reset() {
    left = {};
    right = {};
}

void BassBoost::setParams(float value, const RateConstants& rates) {
    // Rounding means values below 0.5 switch the unit off, yet the coefficients below are still
    // computed for it.
    enabled = roundToInt(value) != 0;
    // Low shelf with slope 1 at 150 Hz; the gain below the shelf is A^2.
    const float a = exp2Full(value * kParamScale);
    const float sn = rates.shelfSin;
    const float cs = rates.shelfCos;
    // (a^2 + 1) - (a - 1)^2 is 2a, so beta = sqrt(2a) * sin. At value 0, a = 1 and the numerator
    // and denominator terms match (b0 = 1, b1 = a1), so the shelf has unity gain.
    const float beta = std::sqrt((a * a + 1.0f) - (a - 1.0f) * (a - 1.0f)) * sn;
    const float a0 = (a + 1.0f) + (a - 1.0f) * cs + beta;
    coefs.b0 = a * ((a + 1.0f) - (a - 1.0f) * cs + beta) / a0;
    coefs.b1 = 2.0f * a * ((a - 1.0f) - (a + 1.0f) * cs) / a0;
    coefs.b2 = a * ((a + 1.0f) - (a - 1.0f) * cs - beta) / a0;
    coefs.a1 = -2.0f * ((a - 1.0f) + (a + 1.0f) * cs) / a0;
    coefs.a2 = ((a + 1.0f) + (a - 1.0f) * cs - beta) / a0;
}

void BassBoost::render(float* buffer, int32_t n) {
    // While off, the histories are kept as they are, so a later enable resumes from them.
    if (!enabled) return;
    const ShelfCoefs<LaneScalar> c = scalarRecord(coefs);
    const LaneScalar offset{kDenormalOffset};
    ShelfSide<LaneScalar> l = scalarRecord(left);
    ShelfSide<LaneScalar> r = scalarRecord(right);
    for (int32_t i = 0; i < n; ++i) {
        buffer[2 * i] = l.step(LaneScalar{buffer[2 * i]}, c, offset).v;
        buffer[2 * i + 1] = r.step(LaneScalar{buffer[2 * i + 1]}, c, offset).v;
    }
    // Writing the locals back lets the next block continue the recursion without a jump.
    left = floatRecord(l);
    right = floatRecord(r);
}

}  // namespace synth
