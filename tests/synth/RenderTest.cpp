// The render loop: control frames, output formats, the signal chain from voice
// to main mix, and the global cuts.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <tuple>

#include "synth/GlobalChain.h"
#include "synth/units/RateConstants.h"
#include "tests/synth/EngineHarness.h"

namespace synth::test {
namespace {

// A short piece: a chord on the dense patch, a bass line on the organ, notes
// released and restarted, so that every frame mixes something different.
struct TimedEvents {
    // Absolute sample index at which the bytes are sent. renderPiece sends an event only when the
    // running position equals it exactly, so the list stays in ascending order with every value
    // below kPieceLength.
    int32_t at;  // sample position
    std::vector<uint8_t> bytes;
};

// The groups mix channels 0, 1 and 2 with a program change, controllers and note-offs. Positions
// such as 301 and 2222 fall inside most block sizes, so calls get cut short at odd places.
std::vector<TimedEvents> piece() {
    return {
        {0, {noteOn(0), 48, 100, noteOn(0), 55, 90, noteOn(0), 60, 80, noteOn(2), 36, 110}},
        {301, {program(1), 1, noteOn(1), 72, 100, controller(0), 1, 90}},
        {1500, {noteOff(0), 55, 0, noteOn(2), 43, 100}},
        {2222, {noteOn(1), 74, 60, noteOff(2), 36, 0}},
        {4096, {controller(2), 123, 0, noteOn(0), 67, 127}},
    };
}

// Length in samples. The interleaved output holds two floats per sample, 12000 in all.
constexpr int32_t kPieceLength = 6000;

// Renders the piece with render calls of the given size (events land between
// calls on their exact sample).
std::vector<float> renderPiece(int32_t blockSize) {
    // Each call builds a fresh engine, so every block size starts from the same state and only the
    // pattern of calls differs.
    EngineHarness h({densePatch(), organPatch()}, denseGlobals());
    std::vector<float> out(2 * kPieceLength);
    const std::vector<TimedEvents> events = piece();
    size_t next = 0;
    int32_t position = 0;
    while (position < kPieceLength) {
        // Every group due at this position is sent before the next render call, so all of them
        // take effect before that sample.
        while (next < events.size() && events[next].at == position) {
            // The stored bytes are copied and closed with kEnd before they go to processEvents.
            std::vector<uint8_t> block = events[next].bytes;
            block.push_back(kEnd);
            h.engine->processEvents(block.data());
            ++next;
        }
        // The call is clipped to the end of the piece and to the next event. With blockSize 1000:
        // after the group at 0, n = 301 reaches the next group, then 1000 takes it to 1301, then
        // 199 reaches 1500.
        int32_t n = std::min(blockSize, kPieceLength - position);
        if (next < events.size()) n = std::min(n, events[next].at - position);
        // Interleaved output uses no second buffer and mode 0, which overwrites the samples; the
        // add mode is tested separately.
        h.engine->render(out.data() + 2 * position, n, nullptr, 0);
        position += n;
    }
    return out;
}

// Bitwise comparison. A last-bit rounding difference or a zero of the other sign fails here,
// although float equality would let a signed zero pass.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Rendering one sample at a time gives the reference. The other sizes sit around 128, and one size
// renders the whole piece in a single call.
TEST(RenderTest, BlockSizeDoesNotChangeTheOutput) {
    const std::vector<float> oneByOne = renderPiece(1);
    // A silent render would match every other silent render, so the reference must carry signal.
    ASSERT_GT(peak(oneByOne), 0.01f);
    for (int32_t blockSize : {7, 127, 128, 129, 1000, kPieceLength}) {
        EXPECT_TRUE(sameBits(renderPiece(blockSize), oneByOne)) << blockSize;
    }
}

TEST(RenderTest, InterleavedWriteTouchesExactlyTwoFloatsPerSample) {
    // The engine is not expected to produce this value, and silence still counts as written
    // because 0 differs from it.
    constexpr float kSentinel = -12345.0f;
    constexpr int32_t kGuard = 8;
    for (int32_t n : {1, 100, 128, 300}) {
        EngineHarness h;
        h.send({noteOn(0), 60, 100});
        // The buffer holds kGuard sentinels, then 2n samples, then kGuard more, so a write before
        // the start or past 2n floats changes a guard.
        std::vector<float> buffer(2 * n + 2 * kGuard, kSentinel);
        h.engine->render(buffer.data() + kGuard, n, nullptr, 0);
        for (int32_t i = 0; i < kGuard; ++i) {
            EXPECT_EQ(buffer[i], kSentinel) << n;
            EXPECT_EQ(buffer[kGuard + 2 * n + i], kSentinel) << n;
        }
        int32_t written = 0;
        // Counts changed floats in the sample area; all 2n of them must differ from the sentinel.
        for (int32_t i = 0; i < 2 * n; ++i) written += buffer[kGuard + i] != kSentinel ? 1 : 0;
        EXPECT_EQ(written, 2 * n);
    }
}

TEST(RenderTest, SplitAndAddModesMatchTheInterleavedOutput) {
    constexpr int32_t kCount = 700;
    // Each call builds an engine in the same state with the same two notes, so every output mode
    // sees the same signal.
    auto start = [] {
        auto h =
            std::make_unique<EngineHarness>(std::vector<TestPatch>{densePatch()}, denseGlobals());
        h->send({noteOn(0), 50, 100, noteOn(0), 57, 100});
        return h;
    };
    const std::vector<float> reference = start()->render(kCount);

    auto split = start();
    // The buffers are prefilled with 1 and 2 so that add mode (last argument 1) shows up as a
    // fixed offset from the reference.
    std::vector<float> left(kCount, 1.0f);
    std::vector<float> right(kCount, 2.0f);
    // The render is split into calls of 300 and 400 samples, which checks that split output
    // continues exactly where the first call stopped.
    split->engine->render(left.data(), 300, right.data(), 1);
    split->engine->render(left.data() + 300, kCount - 300, right.data() + 300, 1);
    for (int32_t i = 0; i < kCount; ++i) {
        ASSERT_EQ(left[i], 1.0f + reference[2 * i]) << i;
        ASSERT_EQ(right[i], 2.0f + reference[2 * i + 1]) << i;
    }

    auto splitWrite = start();
    // left and right still hold the sums from above. Write mode must replace them, which the plain
    // comparison with the reference below confirms.
    splitWrite->engine->render(left.data(), kCount, right.data(), 0);
    auto interleavedAdd = start();
    std::vector<float> sum(2 * kCount, 0.5f);
    interleavedAdd->engine->render(sum.data(), kCount, nullptr, 1);
    for (int32_t i = 0; i < kCount; ++i) {
        ASSERT_EQ(left[i], reference[2 * i]) << i;
        ASSERT_EQ(right[i], reference[2 * i + 1]) << i;
        // Interleaved add keeps the 0.5 prefill under each sample on both sides.
        ASSERT_EQ(sum[2 * i], 0.5f + reference[2 * i]) << i;
        ASSERT_EQ(sum[2 * i + 1], 0.5f + reference[2 * i + 1]) << i;
    }
}

TEST(RenderTest, CountOfZeroOrLessDoesNothing) {
    EngineHarness h;
    h.send({noteOn(0), 60, 100});
    float buffer[4] = {7.0f, 7.0f, 7.0f, 7.0f};
    // Zero and negative counts, in both write and split-add modes, must touch neither the buffer
    // nor the frame position.
    h.engine->render(buffer, 0, nullptr, 0);
    h.engine->render(buffer, -5, nullptr, 0);
    h.engine->render(buffer, -5, buffer + 2, 1);
    for (float v : buffer) EXPECT_EQ(v, 7.0f);
    // The frame remainder stays 0, so no part of a frame was used up.
    EXPECT_EQ(h.engine->inspect().frameRemainder, 0);
}

TEST(RenderTest, SilentUntilGlobalsAreSet) {
    // Globals are never applied. The notes are still accepted, but the output must stay exactly
    // zero.
    EngineHarness h({organPatch()}, {}, /*applyGlobals=*/false);
    h.send({noteOn(0), 60, 127, noteOn(0), 67, 127});
    const std::vector<float> out = h.render(10 * kFrame);
    EXPECT_EQ(peak(out), 0.0f);
    // Voice 0 belongs to channel 0, so the silence comes from the globals and not from voice
    // allocation.
    EXPECT_EQ(h.owner(0), 0);  // the voices do run
}

TEST(RenderTest, NoteSoundsFromTheNextFrameBoundary) {
    EngineHarness h;
    // After 10 samples the engine is partway through the first frame, so the note arrives
    // mid-frame.
    h.render(10);
    h.send({noteOn(0), 60, 100});
    // The remaining kFrame - 10 samples finish that frame and stay silent; the note only sounds
    // after the next frame boundary.
    EXPECT_EQ(peak(h.render(kFrame - 10)), 0.0f);
    EXPECT_GT(peak(h.render(kFrame)), 0.0f);
}

// Counts upward zero crossings of the left channel.
int32_t upwardCrossings(const std::vector<float>& out) {
    int32_t count = 0;
    // Steps over left samples only; index i - 2 is the left sample one sample earlier.
    for (size_t i = 2; i < out.size(); i += 2) count += (out[i - 2] < 0.0f && out[i] >= 0.0f);
    return count;
}

TEST(RenderTest, SineVoiceReachesTheOutputAtItsPitchAndLevel) {
    EngineHarness h;  // a sine at gain 127, panned centre, volume 127
    h.send({noteOn(0), 93, 127});
    // The first tenth of a second is skipped so the envelope and the DC blockers have settled.
    h.render(kTestRate / 10);  // settle
    const std::vector<float> second = h.render(kTestRate);
    // One second at 880 Hz gives 880 upward crossings, give or take one depending on where the
    // window starts.
    EXPECT_NEAR(upwardCrossings(second), 880, 1);  // key 69 is 220 Hz, key 93 880 Hz

    // Oscillator gain, envelope (127 of 128, gain 127/128), pan, volume and the
    // four DC blockers on the way (voice, channel input, channel distortion,
    // global), each (1 - z^-1) / (1 - R z^-1).
    const double omega = 2.0 * 3.14159265358979 * 880.0 / kTestRate;
    // Pole radius of each DC blocker at this rate; all four blockers use the same radius.
    const double r = 1.0 - 126.0 / kTestRate;
    // Magnitude of (1 - z^-1)/(1 - r z^-1) at omega. The numerator |1 - e^-jω| equals 2 sin(ω/2),
    // and the denominator |1 - r e^-jω| equals hypot(1 - r cos ω, r sin ω).
    const double dcGain =
        2.0 * std::sin(omega / 2.0) / std::hypot(1.0 - r * std::cos(omega), r * std::sin(omega));
    // The factors are the oscillator (127/128), the envelope (127·127/128²), centre pan (sqrt 0.5)
    // and volume (127·0.6/128), followed by the blocker gain once per blocker. The tolerance is
    // 0.1 percent.
    const double expected = (127.0 / 128.0) * (127.0 * 127.0 / 128.0 / 128.0) * std::sqrt(0.5) *
                            (127.0 * 0.6 / 128.0) * std::pow(dcGain, 4);
    EXPECT_NEAR(peak(second), expected, 0.001 * expected);
}

TEST(RenderTest, FilterRoutingSelectsTheFilters) {
    // Filter 1 passes everything, filter 2 is a low-pass far below the tone.
    struct Case {
        uint8_t routing;
        uint8_t balance;
        bool loud;
    };
    const Case cases[] = {
        {0, 64, true},    // single: filter 1 only
        {1, 64, false},   // serial: through filter 2 too
        {5, 64, false},   // any other value is serial
        {2, 64, true},    // parallel, both at full gain
        {2, 127, false},  // parallel, filter 1 faded out
        {2, 0, true},     // parallel, filter 2 faded out
    };
    for (const Case& c : cases) {
        TestPatch patch;
        // Filter 2 (index 1) is mode 1 with cutoff 0, far below key 100, so any path that goes
        // through it is nearly silent.
        patch.filters[1] = {.mode = 1, .cutoff = 0, .resonance = 0};
        patch.filterRouting = c.routing;
        patch.filterBalance = c.balance;
        EngineHarness h({patch});
        h.send({noteOn(0), 100, 127});
        // The filters settle for 1/20 s, then the following 1/20 s is measured.
        h.render(kTestRate / 20);
        const float level = peak(h.render(kTestRate / 20));
        if (c.loud) {
            EXPECT_GT(level, 0.3f) << int(c.routing) << " " << int(c.balance);
        } else {
            EXPECT_LT(level, 0.02f) << int(c.routing) << " " << int(c.balance);
        }
    }
}

TEST(RenderTest, AuxBussesCarryOnlyFromLowerToHigherChannels) {
    TestPatch sender;  // heard only through the aux bus
    // Volume 0 removes the sender's direct output, so any sound must arrive over aux A.
    sender.volume = 0;
    sender.auxASend = 127;
    TestPatch receiver;  // a silent voice that keeps the channel running
    receiver.oscillators[0].gain = 0;
    receiver.auxAReceive = 127;
    // With the sender below the receiver, the send is heard. With the order swapped, the output
    // must stay under 1e-3.
    for (const auto& [senderChannel, receiverChannel, heard] :
         {std::tuple{0, 1, true}, std::tuple{1, 0, false}}) {
        EngineHarness h({sender, receiver});
        // The receiver's channel is switched to program 1, the receiver patch, and both channels
        // then start key 69.
        h.send({program(receiverChannel), 1, noteOn(senderChannel), 69, 127,
                noteOn(receiverChannel), 69, 127});
        h.render(kTestRate / 10);
        const float level = peak(h.render(kTestRate / 10));
        if (heard) {
            EXPECT_GT(level, 0.1f);
        } else {
            EXPECT_LT(level, 1e-3f);
        }
    }
}

TEST(RenderTest, ChannelWithoutVoicesFreezesItsEffects) {
    TestPatch patch = pluckPatch();
    patch.chorus = {.mix = 100,
                    .feedback = 90,
                    .delayLeft = 30,
                    .delayRight = 40,
                    .rate = 80,
                    .depth = 30,
                    .stereoPhase = 80};
    patch.compressor = {.mode = 1, .threshold = 40, .ratio = 100};
    EngineHarness h({patch});
    // Channel 3 plays the pluck on voice 0. Rendering frame by frame until voice 0 leaves channel
    // 3 ends with the channel holding no voice.
    h.send({noteOn(3), 60, 127});
    while (h.owner(0) == 3) h.render(kFrame);

    // before is a copy, while after below is a reference into the live state, so any change made
    // by the render shows up in the comparison.
    const SynthChannel before = h.engine->inspect().channels[3];
    std::vector<float> lines(&h.engine->inspect().chorusLines[3][0][0],
                             &h.engine->inspect().chorusLines[3][0][0] + 2 * kChorusLength);
    // Twenty frames plus 17 samples, so the render also ends mid-frame. The chorus positions and
    // phase, the compressor look-ahead, gain and peak, and the delay lines must all stay
    // unchanged.
    h.render(20 * kFrame + 17);
    const SynthChannel& after = h.engine->inspect().channels[3];
    EXPECT_EQ(after.chorus.writeIndex, before.chorus.writeIndex);
    EXPECT_EQ(after.chorus.phase, before.chorus.phase);
    EXPECT_EQ(after.compressor.lookAheadIndex, before.compressor.lookAheadIndex);
    EXPECT_EQ(after.compressor.left.gain, before.compressor.left.gain);
    EXPECT_EQ(after.compressor.left.peak, before.compressor.left.peak);
    EXPECT_EQ(std::memcmp(lines.data(), &h.engine->inspect().chorusLines[3][0][0],
                          lines.size() * sizeof(float)),
              0);

    // The next note on the channel runs the chain again.
    h.send({noteOn(3), 60, 127});
    // One frame plus one sample crosses at least one frame boundary, so the chain runs again and
    // the chorus write index moves.
    h.render(kFrame + 1);
    EXPECT_NE(h.engine->inspect().channels[3].chorus.writeIndex, before.chorus.writeIndex);
}

// High cut 127 gives the coefficient (128/128)^2 = 1, so the filter is skipped and its state stays
// at 0. A value of 126 gives (127/128)^2, and the state follows the signal.
TEST(RenderTest, HighCutAtExactlyOneIsBypassed) {
    struct Case {
        uint8_t highCut;
        bool stateMoves;
    };
    for (const Case c : {Case{127, false}, Case{126, true}}) {
        TestGlobals globals;
        globals.highCut = c.highCut;
        EngineHarness h({organPatch()}, globals);
        h.send({noteOn(0), 60, 127});
        const std::vector<float> out = h.render(4 * kFrame);
        // The organ note must reach the output; otherwise a state that never moved would prove
        // nothing.
        ASSERT_GT(peak(out), 0.05f);
        EXPECT_EQ(h.engine->inspect().toneCut.left.high != 0.0f, c.stateMoves) << int(c.highCut);
        EXPECT_EQ(h.engine->inspect().toneCut.right.high != 0.0f, c.stateMoves) << int(c.highCut);
    }
}

TEST(RenderTest, LowAndHighCutFollowTheirRecurrences) {
    // One frame of a constant 0.5 in the main mix, through the DC blocker and the cuts.
    TestGlobals globals;
    globals.lowCut = 15;   // coefficient (16/128)^2 = 1/64
    globals.highCut = 63;  // coefficient (64/128)^2 = 1/4
    EngineHarness h({TestPatch{}}, globals);
    // A separate copy of the engine state, so renderMixTail can be run directly on a prepared main
    // mix.
    const std::unique_ptr<EngineState> state = copyState(*h.engine);
    EngineState& e = *state;
    std::fill(e.mainMix, e.mainMix + 2 * kFrame, 0.5f);
    renderMixTail(e, kFrame);
    DcBlocker dc;
    float s = 0.0f;
    float highState = 0.0f;
    for (int32_t i = 0; i < kFrame; ++i) {
        // Low cut: the DC blocker output minus the integrator s gives the high-passed y, and s
        // then moves 1/64 of y each sample.
        const float y = blockDc(0.5f, e.rates.dcCoef, dc.state.left) - s;
        s += y * (1.0f / 64.0f);
        // High cut: a one-pole low-pass that moves highState a quarter of the way towards y on
        // each sample.
        highState += (y - highState) * 0.25f;
        // Exact equality needs the same operations in the same float order as the engine. Both
        // channels carry 0.5, so both must give the same value.
        ASSERT_EQ(e.mainMix[2 * i], highState) << i;
        ASSERT_EQ(e.mainMix[2 * i + 1], highState) << i;
    }
    EXPECT_EQ(e.toneCut.left.low, s);
    EXPECT_EQ(e.toneCut.right.high, highState);
}

TEST(RenderTest, GlobalChainGivesTheBitsOfItsUnitsRunOneAfterAnother) {
    // The chain runs its stages side by side; the units' own block renders,
    // one after another on copies of their state and lines, are the reference.
    struct Case {
        uint8_t mode;  // compressor mode byte: 0 off, 1 peak, 2 RMS
        uint8_t stereo;
        uint8_t highCut;
        uint8_t echoDepth;
    };
    // The cases cover the compressor off, peak and RMS, stereo byte 0 and 1, the high cut both
    // bypassed (127) and active, and echo depth zero and non-zero.
    const Case cases[] = {{0, 0, 127, 0}, {1, 0, 100, 20}, {2, 0, 127, 0},
                          {1, 1, 90, 0},  {2, 1, 60, 50},  {2, 0, 100, 0}};
    for (const Case c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " stereo " << int(c.stereo)
                                        << " high cut " << int(c.highCut));
        TestGlobals globals;
        globals.lowCut = 20;
        globals.highCut = c.highCut;
        globals.reverb.lowCut = 30;
        globals.reverb.inputGain = 100;
        globals.delay.mix = 100;
        globals.delay.feedback = 90;
        globals.delay.delayLeft = 1;  // 248 and 496 samples
        globals.delay.delayRight = 2;
        globals.delay.depth = c.echoDepth;
        globals.delay.rate = 40;
        globals.compressor.mode = c.mode;
        globals.compressor.stereo = c.stereo;
        globals.compressor.lookAhead = 1;
        globals.compressor.threshold = 30;
        EngineHarness h({TestPatch{}}, globals);
        // The engine state is copied and driven directly. The reference units below work on their
        // own copies of that state and of its lines.
        const std::unique_ptr<EngineState> state = copyState(*h.engine);
        EngineState& e = *state;
        // The line contents are copied before any render, so the reference units start from
        // exactly what the engine holds.
        std::vector<float> reverbLines(e.reverbLines, e.reverbLines + kReverbLineFloats);
        std::vector<float> echoLeft(e.globalDelayLines[0],
                                    e.globalDelayLines[0] + kGlobalDelayLength);
        std::vector<float> echoRight(e.globalDelayLines[1],
                                     e.globalDelayLines[1] + kGlobalDelayLength);
        std::vector<float> compressorLines(e.globalCompressorLines,
                                           e.globalCompressorLines + kCompressorLineFloats);
        // Each unit state is copied and attached to the copied lines, so the reference never
        // writes into the engine's buffers.
        Reverb reverb = e.reverb;
        reverb.attachLines(reverbLines.data());
        ModDelay echo = e.globalDelay;
        echo.attachLines(echoLeft.data(), echoRight.data(), kEchoLineMask);
        DcBlocker dc = e.globalDcBlocker;
        Compressor compressor = e.globalCompressor;
        compressor.attachLines(compressorLines.data());
        float lowL = e.toneCut.left.low, lowR = e.toneCut.right.low, highL = e.toneCut.left.high,
              highR = e.toneCut.right.high;
        // A linear congruential generator. seed >> 8 keeps 24 bits; dividing by 2^23 and
        // subtracting 1 gives values in [-1, 1).
        uint32_t seed = 7;
        auto noise = [&seed](std::vector<float>& values) {
            for (float& v : values) {
                seed = seed * 1664525u + 1013904223u;
                v = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
            }
        };
        // Past the first comb echo (1309 samples), where the reverb starts to sound.
        for (int32_t frame = 0; frame < 14; ++frame) {
            std::vector<float> mix(2 * kFrame);
            std::vector<float> reverbSend(kFrame);
            std::vector<float> delaySend(kFrame);
            // The same noise goes into the engine's main mix and buses and into the reference
            // buffers.
            noise(mix);
            noise(reverbSend);
            noise(delaySend);
            std::copy(mix.begin(), mix.end(), e.mainMix);
            std::copy(reverbSend.begin(), reverbSend.end(), e.reverbBus);
            std::copy(delaySend.begin(), delaySend.end(), e.delayBus);
            renderGlobalChain(e, kFrame);

            // The reference order is: reverb and echo add into the mix, then the DC blocker, the
            // low cut, the high cut (skipped when its coefficient is exactly 1), and finally the
            // compressor. Any other order changes the bits.
            reverb.render(reverbSend.data(), mix.data(), kFrame);
            echo.renderSend(delaySend.data(), mix.data(), kFrame);
            dc.renderStereo(mix.data(), mix.data(), kFrame);
            for (int32_t i = 0; i < kFrame; ++i) {
                const float yL = mix[2 * i] - lowL;
                const float yR = mix[2 * i + 1] - lowR;
                lowL += yL * e.toneCut.coefs.low;
                lowR += yR * e.toneCut.coefs.low;
                if (e.toneCut.coefs.high != 1.0f) {
                    highL += (yL - highL) * e.toneCut.coefs.high;
                    highR += (yR - highR) * e.toneCut.coefs.high;
                    mix[2 * i] = highL;
                    mix[2 * i + 1] = highR;
                } else {
                    mix[2 * i] = yL;
                    mix[2 * i + 1] = yR;
                }
            }
            compressor.render(mix.data(), kFrame, nullptr);
            // The match is bitwise and checked per frame, so a difference is reported at the first
            // frame where it appears.
            ASSERT_EQ(std::memcmp(mix.data(), e.mainMix, mix.size() * sizeof(float)), 0)
                << "frame " << frame;
        }
        // After 14 frames the internal states and lines must also agree, not only the output.
        EXPECT_EQ(e.globalCompressor.left.gain, compressor.left.gain);
        EXPECT_EQ(e.globalCompressor.right.rmsSum, compressor.right.rmsSum);
        EXPECT_EQ(e.globalDcBlocker.state.right.yPrev, dc.state.right.yPrev);
        EXPECT_EQ(e.reverb.right.lowCutState, reverb.right.lowCutState);
        EXPECT_EQ(
            0, std::memcmp(e.reverbLines, reverbLines.data(), sizeof(float) * kReverbLineFloats));
        EXPECT_EQ(0, std::memcmp(e.globalDelayLines[1], echoRight.data(),
                                 sizeof(float) * kGlobalDelayLength));
    }
}

TEST(RenderTest, GlobalChainClearsTheReverbAfterASubnormalHighPassState) {
    // With the reverb's low cut at 0 its high-pass state stands still, so a
    // planted subnormal is stored again on every sample of the block.
    TestGlobals globals;
    globals.reverb.inputGain = 100;
    EngineHarness h({TestPatch{}}, globals);
    const std::unique_ptr<EngineState> state = copyState(*h.engine);
    EngineState& e = *state;
    // A constant bus of 0.25 at input gain 100 writes into the reverb lines during the first
    // block.
    std::fill(e.reverbBus, e.reverbBus + kFrame, 0.25f);
    renderGlobalChain(e, kFrame);
    ASSERT_NE(e.reverbLines[0], 0.0f);
    // 1e-40 is below the smallest normal float, so the value is subnormal. With the reverb's low
    // cut at 0, the state keeps it through the whole block.
    e.reverb.right.lowCutState = 1e-40f;
    renderGlobalChain(e, kFrame);
    // The chain then clears every reverb line, zeroes the high-pass state and resets the comb
    // positions.
    EXPECT_TRUE(std::all_of(e.reverbLines, e.reverbLines + kReverbLineFloats,
                            [](float v) { return v == 0.0f; }));
    EXPECT_EQ(e.reverb.right.lowCutState, 0.0f);
    EXPECT_EQ(e.reverb.left.combIndex[0], 0);
}

TEST(RenderTest, RoundsToNearestWhateverTheCallersModeAndRestoresIt) {
    // The harness is built before the caller's mode is set. After the render the mode is read, and
    // nearest is restored before asserting.
    auto run = [](int callerMode) {
        EngineHarness h({densePatch()}, denseGlobals());
        // fesetround returns 0 when the mode was set.
        EXPECT_EQ(std::fesetround(callerMode), 0);
        h.send({noteOn(0), 50, 100, noteOn(0), 61, 77});
        std::vector<float> out = h.render(3 * kFrame);
        const int after = std::fegetround();
        std::fesetround(FE_TONEAREST);
        EXPECT_EQ(after, callerMode);
        return out;
    };
    const std::vector<float> nearest = run(FE_TONEAREST);
    // Identical bits under the upward and toward-zero modes show that the render rounds to nearest
    // whatever the caller's mode. The check inside run shows that the caller's mode is restored
    // afterwards.
    EXPECT_TRUE(sameBits(run(FE_UPWARD), nearest));
    EXPECT_TRUE(sameBits(run(FE_TOWARDZERO), nearest));
}

}  // namespace
}  // namespace synth::test
