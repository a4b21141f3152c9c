// What the speech sounds like, measured on rendered audio: a held vowel has
// its spectral peaks at its formants, an s its energy high up, the formant
// scale moves the formants, and the show's sentence renders as paced speech.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "synth/SpeechDemo.h"
#include "tests/synth/EngineHarness.h"

namespace synth::test {
namespace {

constexpr double kRate = kSpeechDemoRate;
constexpr int32_t kWindow = 8192;  // analysis window, samples
constexpr int32_t kLowNote = 48;   // 65.4 Hz: harmonics close enough to outline the formants
constexpr double kKey60Hz = 130.8127826;

double noteHz(int32_t note) {
    return kKey60Hz * std::pow(2.0, (note - 60) / 12.0);
}

// Left samples [start, start + kWindow) of an interleaved buffer.
std::vector<double> window(const std::vector<float>& stereo, size_t start) {
    std::vector<double> x(kWindow);
    for (int32_t i = 0; i < kWindow; ++i) x[i] = stereo[2 * (start + i)];
    return x;
}

// Magnitude of one frequency in a Hann-windowed block (Goertzel).
double magnitude(const std::vector<double>& x, double hz) {
    const double w = 2.0 * std::numbers::pi * hz / kRate;
    const double coef = 2.0 * std::cos(w);
    double s1 = 0.0;
    double s2 = 0.0;
    const double n = static_cast<double>(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / n);
        const double s = x[i] * hann + coef * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return std::sqrt(s1 * s1 + s2 * s2 - coef * s1 * s2);
}

// Frequencies of the harmonics that are louder than both neighbours, below 4 kHz.
std::vector<double> harmonicPeaks(const std::vector<double>& x, double f0) {
    std::vector<double> level;
    for (int32_t k = 1; k * f0 < 4000.0; ++k) level.push_back(magnitude(x, k * f0));
    std::vector<double> peaks;
    for (size_t k = 1; k + 1 < level.size(); ++k) {
        if (level[k] > level[k - 1] && level[k] >= level[k + 1]) peaks.push_back((k + 1) * f0);
    }
    return peaks;
}

bool hasPeakNear(const std::vector<double>& peaks, double hz, double tolerance) {
    for (double p : peaks) {
        if (std::abs(p - hz) <= tolerance) return true;
    }
    return false;
}

// Share of the block's energy above the given frequency (plain DFT below it, Parseval).
double shareAbove(const std::vector<double>& x, double hz) {
    const double n = static_cast<double>(x.size());
    double total = 0.0;
    for (double v : x) total += v * v;
    double below = 0.0;
    for (int32_t k = 0; k * kRate / n < hz; ++k) {
        double re = 0.0;
        double im = 0.0;
        const double w = 2.0 * std::numbers::pi * k / n;
        for (size_t i = 0; i < x.size(); ++i) {
            re += x[i] * std::cos(w * i);
            im -= x[i] * std::sin(w * i);
        }
        below += (k == 0 ? 1.0 : 2.0) * (re * re + im * im) / n;
    }
    return 1.0 - below / total;
}

TEST(SpeechSoundTest, HeldAhPeaksAtItsFormants) {
    SpeechDemoPacing pacing;
    pacing.note = kLowNote;
    pacing.holdSeconds = 0.3f;
    const std::vector<float> out = renderSpeechDemo("!ah_", pacing);
    ASSERT_GT(out.size(), 2u * kWindow);
    // The end of the render is the held vowel.
    const std::vector<double> x = window(out, out.size() / 2 - kWindow);
    const double f0 = noteHz(kLowNote);
    const std::vector<double> peaks = harmonicPeaks(x, f0);
    EXPECT_TRUE(hasPeakNear(peaks, 700.0, f0)) << ::testing::PrintToString(peaks);
    EXPECT_TRUE(hasPeakNear(peaks, 1360.0, f0)) << ::testing::PrintToString(peaks);
    EXPECT_FALSE(hasPeakNear(peaks, 1000.0, f0)) << ::testing::PrintToString(peaks);
}

TEST(SpeechSoundTest, SustainedSHasItsEnergyAboveThreeKilohertz) {
    const std::vector<float> out = renderSpeechDemo("!4s_");
    // s lasts 4 x 12 steps of 3 frames; analyse its middle.
    const size_t middle = 24 * 3 * kFrame;
    const std::vector<double> x = window(out, middle - kWindow / 2);
    double energy = 0.0;
    for (double v : x) energy += v * v;
    EXPECT_GT(energy / kWindow, 1e-6);
    EXPECT_GT(shareAbove(x, 3000.0), 0.75);
}

TEST(SpeechSoundTest, FormantScaleMovesTheFormants) {
    TestPatch saw;
    saw.panning = 0;
    saw.oscillators[0] = {.mode = 1, .shape = 0, .gain = 127};
    EngineHarness h({saw});
    const char* texts[kSpeechTextCount] = {"ah_"};
    h.engine->setSpeechTexts(texts);
    // Controller 5 at 0 scales the formants by 2^-0.5: F1 700 -> 495, F2 1360 -> 962.
    h.send({controller(kSpeechChannel), 5, 0, noteOn(kSpeechChannel), kLowNote, 100});
    const std::vector<float> out = h.render(40 * kFrame + kWindow);
    const std::vector<double> x = window(out, 40 * kFrame);
    const double f0 = noteHz(kLowNote);
    const std::vector<double> peaks = harmonicPeaks(x, f0);
    EXPECT_TRUE(hasPeakNear(peaks, 495.0, f0)) << ::testing::PrintToString(peaks);
    EXPECT_TRUE(hasPeakNear(peaks, 962.0, f0)) << ::testing::PrintToString(peaks);
    EXPECT_FALSE(hasPeakNear(peaks, 1360.0, f0 / 2)) << ::testing::PrintToString(peaks);
}

TEST(SpeechSoundTest, ShowSentenceRendersAsPacedSpeech) {
    const std::vector<float> out = renderSpeechDemo(
        "!DHAX_ !kwIH_k !br4AH_UHn !fAA_ks !jAH_mps !OW!vER_ !DHAX_ !lEY!zIY_ !dAA_g ");
    const double seconds = static_cast<double>(out.size()) / 2.0 / kRate;
    EXPECT_GT(seconds, 2.5);
    EXPECT_LT(seconds, 6.0);
    float loudest = 0.0f;
    for (float v : out) {
        ASSERT_TRUE(std::isfinite(v));
        loudest = std::max(loudest, std::abs(v));
    }
    EXPECT_GT(loudest, 0.1f);
    EXPECT_LT(loudest, 1.0f);
    // Words are separated by near silence: some 10 ms blocks are far quieter than the loudest.
    int32_t quietBlocks = 0;
    const size_t block = 441;
    for (size_t start = 0; start + block < out.size() / 2; start += block) {
        float blockPeak = 0.0f;
        for (size_t i = start; i < start + block; ++i)
            blockPeak = std::max(blockPeak, std::abs(out[2 * i]));
        quietBlocks += blockPeak < 0.01f * loudest ? 1 : 0;
    }
    EXPECT_GT(quietBlocks, 10);
}

TEST(SpeechSoundTest, EmptyTextSaysNothing) {
    EXPECT_TRUE(renderSpeechDemo("").empty());
}

}  // namespace
}  // namespace synth::test
