/*
 * Checks the stereo bass boost: each unit is reset and then given one parameter value, and render
 * filters interleaved left-right frames in place. Settled outputs are measured for DC and Nyquist
 * gain and for a low and a high sine. A value that rounds to 0 must pass audio untouched and
 * freeze the filter histories, so that the unit resumes from them when enabled again.
 */
#include "synth/units/BassBoost.h"
#include "tests/synth/units/UnitRates.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace synth {
namespace {

BassBoost makeBoost(float value) {
    BassBoost b;
    b.reset();
    b.setParams(value, kShowRates);
    return b;
}

// Interleaved stereo sine (left) and its negation (right), amplitude 0.5.
std::vector<float> stereoSine(int32_t frames, float radiansPerSample) {
    std::vector<float> x(2 * static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i) {
        const float v = 0.5f * std::sin(radiansPerSample * static_cast<float>(i));
        x[2 * i] = v;
        x[2 * i + 1] = -v;
    }
    return x;
}

// Largest magnitude on one side from fromFrame on: side 0 is left, 1 is right; fromFrame 3000 on
// the left starts at index 6000 and steps by 2.
float peakOfSide(const std::vector<float>& x, int32_t side, int32_t fromFrame) {
    float peak = 0.0f;
    for (size_t i = 2 * fromFrame + side; i < x.size(); i += 2)
        peak = std::max(peak, std::fabs(x[i]));
    return peak;
}

TEST(BassBoostTest, DcGainIsASquaredAndHighsPassAtOne) {
    // The poles sit close to 1, so single-precision coefficients move the DC
    // gain by a few parts in ten thousand.
    const struct {
        float value;
        float dcGain;
    } cases[] = {{64.0f, 2.0f}, {127.0f, 3.9568f}, {32.0f, 1.4142f}};
    // The expected gains are 2 to the power value / 64: 32 gives 1.4142, 64 gives 2, and 127 about
    // 3.9568.
    for (const auto& c : cases) {
        BassBoost b = makeBoost(c.value);
        // 20000 frames let the boost settle on DC; only the last frame, at index 2 * 19999, is
        // read.
        std::vector<float> dc(2 * 20000, 0.25f);
        b.render(dc.data(), 20000);
        EXPECT_NEAR(dc[2 * 19999] / 0.25f, c.dcGain, 2e-3f * c.dcGain) << c.value;
        EXPECT_NEAR(dc[2 * 19999 + 1] / 0.25f, c.dcGain, 2e-3f * c.dcGain) << c.value;

        BassBoost high = makeBoost(c.value);
        std::vector<float> nyquist(2 * 4000);
        for (int32_t i = 0; i < 4000; ++i)
            nyquist[2 * i] = nyquist[2 * i + 1] = (i & 1) ? 0.5f : -0.5f;
        high.render(nyquist.data(), 4000);
        EXPECT_NEAR(peakOfSide(nyquist, 0, 3000), 0.5f, 1e-3f) << c.value;
    }
}

TEST(BassBoostTest, LowTonesAreLiftedAndHighTonesNot) {
    // 40 Hz and 5 kHz at 44100 Hz.
    BassBoost low = makeBoost(64.0f);
    std::vector<float> lowTone = stereoSine(40000, 2.0f * 3.14159265f * 40.0f / 44100.0f);
    low.render(lowTone.data(), 40000);
    // The 40 Hz lift of about 1.95 sits just under the DC gain of 2 for value 64.
    EXPECT_NEAR(peakOfSide(lowTone, 0, 20000), 0.5f * 1.95f, 0.06f);
    EXPECT_NEAR(peakOfSide(lowTone, 1, 20000), 0.5f * 1.95f, 0.06f);

    BassBoost high = makeBoost(64.0f);
    std::vector<float> highTone = stereoSine(8000, 2.0f * 3.14159265f * 5000.0f / 44100.0f);
    high.render(highTone.data(), 8000);
    EXPECT_NEAR(peakOfSide(highTone, 0, 4000), 0.5f, 0.01f);
}

TEST(BassBoostTest, ValueZeroIsOffAndFreezesTheState) {
    BassBoost b = makeBoost(64.0f);
    std::vector<float> warm = stereoSine(500, 0.01f);
    b.render(warm.data(), 500);
    const BassBoost before = b;

    b.setParams(0.4f, kShowRates);  // rounds to 0
    EXPECT_FALSE(b.enabled);
    const std::vector<float> in = stereoSine(300, 0.2f);
    std::vector<float> x = in;
    b.render(x.data(), 300);
    EXPECT_EQ(x, in);
    EXPECT_EQ(b.left.y1, before.left.y1);
    EXPECT_EQ(b.right.x2, before.right.x2);

    // Enabled again, it resumes from the frozen histories.
    BassBoost resumed = before;
    // The copy taken before disabling, fed the same input, must give identical output, so the
    // disabled render left no trace in the histories.
    b.setParams(64.0f, kShowRates);
    std::vector<float> a = in;
    std::vector<float> c = in;
    b.render(a.data(), 300);
    resumed.render(c.data(), 300);
    EXPECT_EQ(a, c);
}

}  // namespace
}  // namespace synth
