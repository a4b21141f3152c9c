/*
 * Checks the Lfo. Its seven parameters are shape, keySync, oneShot, rate, startPhase, polarity and
 * amount. Each tick computes output from the current 32-bit phase and then advances the phase by
 * rate, so the first tick after reset reads phase 0. The shape value is scaled by amount and
 * shifted according to polarity. noteOn restarts the phase at startPhase when keySync is on and,
 * for sample-and-hold, draws a new random value. The tests cover rate mapping, shape values at
 * chosen phases, polarity, one-shot stopping, wrapping, key sync and sample-and-hold draws.
 */
#include "synth/units/Lfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "synth/units/SynthMath.h"

namespace synth {
namespace {

struct LfoSetup {
    float shape = 0.0f;
    float keySync = 0.0f;
    float oneShot = 0.0f;
    float rate = 128.0f;
    float startPhase = 0.0f;
    float polarity = 0.0f;
    float amount = 128.0f;
};

Lfo makeLfo(const LfoSetup& s, uint32_t seed = 1234u) {
    Lfo lfo;
    // reset takes the random seed that sample-and-hold draws from, so equal seeds give equal held
    // values.
    lfo.reset(seed);
    const float params[kLfoParamCount] = {s.shape,      s.keySync,  s.oneShot, s.rate,
                                          s.startPhase, s.polarity, s.amount};
    lfo.setParams(params);
    return lfo;
}

std::vector<float> ticks(Lfo& lfo, int count) {
    std::vector<float> out;
    for (int i = 0; i < count; ++i) {
        // Output is read after every tick, so element i holds the value for phase i * rate.
        lfo.tick();
        out.push_back(lfo.output);
    }
    return out;
}

TEST(LfoTest, RateMapping) {
    const struct {
        float rate;
        uint32_t perTick;
    } cases[] = {{0.0f, 1u << 20}, {64.0f, 1u << 25}, {128.0f, 1u << 30}};
    for (const auto& c : cases) EXPECT_EQ(makeLfo({.rate = c.rate}).rate, c.perTick);
}

TEST(LfoTest, RateTopIsFourTicksPerCycle) {
    Lfo lfo = makeLfo({.rate = 128, .amount = 100});
    // Each tick adds a quarter cycle, and shape 0 reads the phase as a fraction, so amount 100
    // gives 0, 25, 50 and 75 before wrapping.
    EXPECT_EQ(ticks(lfo, 6), (std::vector<float>{0.0f, 25.0f, 50.0f, 75.0f, 0.0f, 25.0f}));
}

TEST(LfoTest, ShapeValues) {
    // Just under 1: the largest fraction the shapes return, 1 - 2^-23.
    const float top = 1.0f - 1.0f / 8388608.0f;
    const struct {
        float shape;
        uint32_t phase;
        float value;
    } cases[] = {
        {0, 0x40000000u, 0.25f}, {0, 0xFFFFFFFFu, top},
        {5, 0x40000000u, 0.25f}, {7, 0x80000000u, 0.5f},
        {1, 0u, 0.0f},           {1, 0x40000000u, 0.5f},
        {1, 0x80000000u, top},   {1, 0xC0000000u, 0.5f - 1.0f / 8388608.0f},
        {1, 0xFFFFFFFFu, 0.0f},  {2, 0x7FFFFFFFu, 0.0f},
        {2, 0x80000000u, top},   {3, 0u, 0.5f},
        {3, 0x40000000u, 1.0f},  {3, 0xC0000000u, 0.0f},
        {8, 0x40000000u, 0.25f},  // shape counts modulo 8
    };
    for (const auto& c : cases) {
        Lfo lfo = makeLfo({.shape = c.shape, .amount = 1.0f});
        // Setting the phase directly makes the next tick read exactly this phase before advancing.
        lfo.phase = c.phase;
        lfo.tick();
        EXPECT_NEAR(lfo.output, c.value, 2e-4f)
            << "shape " << c.shape << std::hex << " phase " << c.phase;
    }
}

TEST(LfoTest, Polarity) {
    const struct {
        float polarity;
        float atZero;
        float atHalf;
    } cases[] = {
        {0, 0.0f, 50.0f},    {1, 0.0f, -50.0f},
        {2, -50.0f, 0.0f},   {3, 0.0f, 50.0f},  // unknown values are positive
        {258, -50.0f, 0.0f},                    // low 8 bits (258 only through a raw value)
    };
    for (const auto& c : cases) {
        Lfo lfo = makeLfo({.polarity = c.polarity, .amount = 100});
        const std::vector<float> out = ticks(lfo, 3);
        EXPECT_EQ(out[0], c.atZero) << "polarity " << c.polarity;
        EXPECT_EQ(out[2], c.atHalf) << "polarity " << c.polarity;
    }
}

TEST(LfoTest, BipolarSawSpansMinusHalfToJustUnderHalf) {
    Lfo lfo = makeLfo({.rate = 40, .polarity = 2, .amount = 100});
    float low = 1000.0f, high = -1000.0f;
    // 20000 ticks span many cycles, so both ends of the saw are sampled.
    for (float v : ticks(lfo, 20000)) {
        low = std::fmin(low, v);
        high = std::fmax(high, v);
    }
    EXPECT_EQ(low, -50.0f);
    EXPECT_LT(high, 50.0f);
    EXPECT_GT(high, 49.9f);
}

TEST(LfoTest, OneShotStopsAfterTheFirstCycle) {
    for (float rate : {128.0f, 100.0f, 77.0f}) {
        Lfo lfo = makeLfo({.oneShot = 1, .rate = rate, .amount = 100});
        // Ceiling division of a full cycle, 2^32, by the step. At rate 128 this is 2^32 / 2^30 = 4
        // ticks.
        const uint64_t expectedTicks = ((uint64_t{1} << 32) + lfo.rate - 1) / lfo.rate;
        uint64_t count = 0;
        // In one-shot mode the phase stops at 0xFFFFFFFF instead of wrapping, and the output then
        // holds at the top of the saw, about 100.
        while (lfo.phase != 0xFFFFFFFFu && count < 100000) {
            lfo.tick();
            ++count;
        }
        EXPECT_EQ(count, expectedTicks) << "rate " << rate;
        for (float v : ticks(lfo, 5)) EXPECT_NEAR(v, 100.0f, 1e-3f);
    }
}

TEST(LfoTest, FreeRunningWrapsWithoutOneShot) {
    Lfo lfo = makeLfo({.rate = 128});
    ticks(lfo, 5);
    // Five quarter-cycle steps make 5 * 2^30, which wraps modulo 2^32 to 2^30.
    EXPECT_EQ(lfo.phase, 0x40000000u);
}

TEST(LfoTest, KeySyncRestartsAtTheStartPhase) {
    Lfo synced = makeLfo({.keySync = 1, .rate = 128, .startPhase = 64, .amount = 100});
    // A start phase of 64 maps to half a cycle, 2^31.
    EXPECT_EQ(synced.startPhase, 0x80000000u);
    ticks(synced, 3);
    synced.noteOn();
    // With key sync, noteOn puts the phase back at 2^31, so the next outputs are 50 and 75.
    EXPECT_EQ(ticks(synced, 2), (std::vector<float>{50.0f, 75.0f}));

    Lfo free = makeLfo({.keySync = 0, .rate = 128, .startPhase = 64});
    ticks(free, 3);
    free.noteOn();
    // Without key sync, noteOn leaves the phase where three ticks put it.
    EXPECT_EQ(free.phase, 3u * 0x40000000u);

    // Start phase 128 doubles 2^31 out of range to 0.
    EXPECT_EQ(makeLfo({.startPhase = 128}).startPhase, 0u);
}

TEST(LfoTest, SampleHoldDrawsOnWrapAndAfterEveryKeySyncedNoteOn) {
    Lfo lfo = makeLfo({.shape = 4, .keySync = 1, .rate = 0, .amount = 1.0f}, 777u);
    // Slow rate: no wrap, so the held value is the seed's.
    const std::vector<float> held = ticks(lfo, 10);
    // At rate 0 no wrap happens within 10 ticks, so the held value is phaseFraction of the seed
    // itself.
    for (float v : held) EXPECT_EQ(v, phaseFraction(777u));

    uint32_t state = 777u;
    for (int note = 0; note < 3; ++note) {
        lfo.noteOn();
        // Each key-synced noteOn advances the random state once through nextRandom, and that value
        // holds through the following ticks.
        state = nextRandom(state);
        const std::vector<float> out = ticks(lfo, 4);
        for (float v : out) EXPECT_EQ(v, phaseFraction(state)) << "note " << note;
    }

    // Free running at the top rate: a new value every fourth tick, at the wrap.
    Lfo fast = makeLfo({.shape = 4, .rate = 128, .amount = 1.0f}, 777u);
    const std::vector<float> out = ticks(fast, 9);
    EXPECT_EQ(out[3], phaseFraction(777u));
    // At the top rate the phase wraps every four ticks. Outputs 0 to 3 hold the seed's value, 4 to
    // 7 hold the next draw, and 8 holds the one after.
    EXPECT_EQ(out[4], phaseFraction(nextRandom(777u)));
    EXPECT_EQ(out[7], out[4]);
    EXPECT_EQ(out[8], phaseFraction(nextRandom(nextRandom(777u))));
}

}  // namespace
}  // namespace synth
