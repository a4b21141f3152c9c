#include "synth/units/BassBoost.h"

#include <cmath>

#include "synth/units/RateConstants.h"
#include "synth/units/SynthMath.h"

namespace synth {

namespace {

constexpr float kParamScale = 1.0f / 128.0f;

inline float shelf(const BassBoost& f, float in, float& x1, float& x2, float& y1, float& y2) {
    return shelfStep(in, kDenormalOffset, f.b0, f.b1, f.b2, f.a1, f.a2, x1, x2, y1, y2);
}

}  // namespace

void BassBoost::reset() {
    x1Left = x2Left = y1Left = y2Left = 0.0f;
    x1Right = x2Right = y1Right = y2Right = 0.0f;
}

void BassBoost::setParams(float value, const RateConstants& rates) {
    enabled = roundToInt(value) != 0;
    // Low shelf with slope 1 at 150 Hz; the gain below the shelf is A^2.
    const float a = exp2Full(value * kParamScale);
    const float sn = rates.shelfSin;
    const float cs = rates.shelfCos;
    const float beta = std::sqrt((a * a + 1.0f) - (a - 1.0f) * (a - 1.0f)) * sn;
    const float a0 = (a + 1.0f) + (a - 1.0f) * cs + beta;
    b0 = a * ((a + 1.0f) - (a - 1.0f) * cs + beta) / a0;
    b1 = 2.0f * a * ((a - 1.0f) - (a + 1.0f) * cs) / a0;
    b2 = a * ((a + 1.0f) - (a - 1.0f) * cs - beta) / a0;
    a1 = -2.0f * ((a - 1.0f) + (a + 1.0f) * cs) / a0;
    a2 = ((a + 1.0f) + (a - 1.0f) * cs - beta) / a0;
}

void BassBoost::render(float* buffer, int32_t n) {
    if (!enabled) return;
    float x1L = x1Left, x2L = x2Left, y1L = y1Left, y2L = y2Left;
    float x1R = x1Right, x2R = x2Right, y1R = y1Right, y2R = y2Right;
    for (int32_t i = 0; i < n; ++i) {
        buffer[2 * i] = shelf(*this, buffer[2 * i], x1L, x2L, y1L, y2L);
        buffer[2 * i + 1] = shelf(*this, buffer[2 * i + 1], x1R, x2R, y1R, y2R);
    }
    x1Left = x1L, x2Left = x2L, y1Left = y1L, y2Left = y2L;
    x1Right = x1R, x2Right = x2R, y1Right = y1R, y2Right = y2R;
}

}  // namespace synth
