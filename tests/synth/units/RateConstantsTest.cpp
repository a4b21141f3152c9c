/*
 * Checks RateConstants::compute against worked values at 44.1, 48 and 96 kHz: the pitch base, the
 * control frame length and its reciprocal, the scale relative to 44.1 kHz, a DC coefficient of 1 -
 * 126 / rate, and the sine and cosine of a 150 Hz angle.
 */
#include "synth/units/RateConstants.h"

#include <gtest/gtest.h>

#include <cmath>

namespace synth {
namespace {

TEST(RateConstantsTest, ValuesAtTheShowRateAndAt48k) {
    const struct {
        float sampleRate;
        float pitchBase;
        int32_t frameLength;
        float rateScale;
        float dcCoef;
    } cases[] = {
        {44100.0f, 12740060.0f, 128, 1.0f, 1.0f - 126.0f / 44100.0f},
        {48000.0f, 261.62558f * 2147483648.0f / 48000.0f, 140, 44100.0f / 48000.0f,
         1.0f - 126.0f / 48000.0f},
        {96000.0f, 261.62558f * 2147483648.0f / 96000.0f, 279, 44100.0f / 96000.0f,
         1.0f - 126.0f / 96000.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sampleRate);
        const RateConstants rc = RateConstants::compute(c.sampleRate);
        // At 44.1 kHz the expected base 12740060 is the key-60 increment in OscillatorTest.
        EXPECT_EQ(rc.pitchBase, c.pitchBase);
        // The expected lengths are 128 * rate / 44100 rounded up: 139.3 → 140 and 278.6 → 279.
        EXPECT_EQ(rc.frameLength, c.frameLength);
        EXPECT_EQ(rc.frameStep, 1.0f / static_cast<float>(c.frameLength));
        EXPECT_EQ(rc.rateScale, c.rateScale);
        EXPECT_EQ(rc.dcCoef, c.dcCoef);
        const double angle = 2.0 * 3.141592653589793 * 150.0 / c.sampleRate;
        EXPECT_FLOAT_EQ(rc.shelfSin, static_cast<float>(std::sin(angle)));
        EXPECT_FLOAT_EQ(rc.shelfCos, static_cast<float>(std::cos(angle)));
    }
}

}  // namespace
}  // namespace synth
