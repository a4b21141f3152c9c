// The instrument as a DAW drives it: at the rates hosts run, following the
// host's transport, playing the show's own MIDI export, and keeping a bank
// of song source in a session's state.
#include <gtest/gtest.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tests/tools/lv2/Lv2TestHost.h"

namespace instrument {
namespace {

using namespace test;

// ---------------------------------------------------------------- reverb at every rate

// A held note of the show's pad (program 0) on channel 11, as the outro plays it.
struct PadSound {
    double balanceDb = 0.0;     // right over left, while the note is held
    double decaySeconds = 0.0;  // from the release until the tail's energy is 40 dB down
    float peak = 0.0f;
};

constexpr double kPadHoldSeconds = 4.0;
constexpr double kPadTailSeconds = 8.0;

PadSound heldPadNote(double rate) {
    Host host;
    Plugin plugin(host, rate);
    const auto hold = static_cast<uint64_t>(kPadHoldSeconds * rate);
    const auto total = static_cast<uint64_t>((kPadHoldSeconds + kPadTailSeconds) * rate);
    const std::vector<TimedMessage> messages = {
        {0, {0xCB, 0x00}, 2}, {0, {0x9B, 60, 100}, 3}, {hold, {0x8B, 60, 0}, 3}};
    std::vector<float> out;
    size_t next = 0;
    playBlocks(
        plugin, messages, next, 0, total, [] { return 512u; }, out);

    PadSound sound;
    double left = 0.0;
    double right = 0.0;
    for (uint64_t i = hold / 2; i < hold; ++i) {
        left += double{out[2 * i]} * out[2 * i];
        right += double{out[2 * i + 1]} * out[2 * i + 1];
    }
    sound.balanceDb = 10.0 * std::log10(right / left);
    for (float v : out) sound.peak = std::max(sound.peak, std::abs(v));
    // The energy still to come after each frame (backward integration) against
    // the energy at the release: steadier than a short-time level, which the
    // echo's repeats and the chorus's sweep make jump.
    std::vector<double> remaining(total - hold + 1, 0.0);
    for (uint64_t i = total; i-- > hold;) {
        remaining[i - hold] = remaining[i - hold + 1] + double{out[2 * i]} * out[2 * i] +
                              double{out[2 * i + 1]} * out[2 * i + 1];
    }
    auto crossing = [&](double db) {
        const double level = remaining[0] * std::pow(10.0, db / 10.0);
        size_t i = 0;
        while (i < remaining.size() && remaining[i] > level) ++i;
        return static_cast<double>(i) / rate;
    };
    sound.decaySeconds = crossing(-40.0);
    return sound;
}

// The reverb's line lengths follow the rate: a held pad note keeps its
// 44.1 kHz balance and decay, and nothing clips that does not clip there.
TEST(Lv2DawTest, HeldPadNoteKeepsItsBalanceAndDecayAtEveryRate) {
    ASSERT_NE(tarskPlugin(), nullptr);
    const PadSound reference = heldPadNote(44100.0);
    ASSERT_GT(reference.decaySeconds, 0.1);
    for (const double rate : {32000.0, 48000.0, 88200.0, 96000.0}) {
        const PadSound sound = heldPadNote(rate);
        EXPECT_NEAR(sound.balanceDb, reference.balanceDb, 1.0)
            << rate << " Hz: right over left, against " << reference.balanceDb << " dB at 44.1 kHz";
        EXPECT_NEAR(sound.decaySeconds / reference.decaySeconds, 1.0, 0.05)
            << rate << " Hz: decay " << sound.decaySeconds << " s, against "
            << reference.decaySeconds << " s at 44.1 kHz";
        if (reference.peak <= 1.0f) EXPECT_LE(sound.peak, 1.0f) << rate << " Hz";
        std::printf("%6.0f Hz: balance %+.2f dB, decay %.3f s, peak %.3f\n", rate, sound.balanceDb,
                    sound.decaySeconds, sound.peak);
    }
    std::printf("reference: balance %+.2f dB, decay %.3f s, peak %.3f\n", reference.balanceDb,
                reference.decaySeconds, reference.peak);
}

}  // namespace
}  // namespace instrument
