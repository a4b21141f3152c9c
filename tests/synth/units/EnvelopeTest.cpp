/*
 * Checks the Envelope stage machine. Its six parameters are attack, decay, sustain, slope, release
 * and gain, and tick(gate) advances one step through Idle, Attack, Decay, Sustain and Release. The
 * level runs from 0 to 128, and the tests show output as level * gain / 128. startedEnvelope
 * stands in for a voice's note-on by setting level 0 and stage Attack directly. The tests cover
 * attack times, exponential decay and release, sustain slope, stage changes that take effect
 * within the same tick, and reset keeping the level.
 */
#include "synth/units/Envelope.h"

#include <gtest/gtest.h>

#include <cmath>

namespace synth {
namespace {

// The defaults give an instant attack, a sustain of 100, a slope of 64 that holds the level flat,
// and a gain of 128 that passes the level through unchanged.
struct EnvSetup {
    float attack = 0.0f;
    float decay = 64.0f;
    float sustain = 100.0f;
    float slope = 64.0f;
    float release = 64.0f;
    float gain = 128.0f;
};

// A voice's view: note-on sets Attack (and, on a full reset, level 0).
Envelope startedEnvelope(const EnvSetup& s) {
    Envelope env;
    const float params[kEnvParamCount] = {s.attack, s.decay, s.sustain, s.slope, s.release, s.gain};
    env.setParams(params);
    // Setting the level and stage by hand comes after setParams, so any state that setParams
    // touches is overridden for a clean note-on.
    env.level = 0.0f;
    env.stage = EnvStage::Attack;
    return env;
}

TEST(EnvelopeTest, InstantAttackAndDecayLandOnSustain) {
    Envelope env = startedEnvelope({.attack = 0, .decay = 0, .sustain = 100, .gain = 64});
    env.tick(1);
    // An attack of 0 reaches the full 128 in a single tick, and gain 64 halves it to an output of
    // 64.
    EXPECT_EQ(env.level, 128.0f);
    EXPECT_EQ(env.stage, EnvStage::Decay);
    EXPECT_EQ(env.output, 64.0f);
    env.tick(1);
    // A decay of 0 lands on the sustain level of 100 in the next tick.
    EXPECT_EQ(env.level, 100.0f);
    EXPECT_EQ(env.stage, EnvStage::Sustain);
    EXPECT_EQ(env.output, 50.0f);
}

TEST(EnvelopeTest, AttackTimes) {
    const struct {
        float attack;
        int ticks;
    } cases[] = {{0.0f, 1}, {64.0f, 64}, {32.0f, 8}, {96.0f, 512}};
    for (const auto& c : cases) {
        Envelope env = startedEnvelope({.attack = c.attack});
        int ticks = 0;
        // The cap of 100000 ticks keeps a broken stage machine from looping forever.
        while (env.stage == EnvStage::Attack && ticks < 100000) {
            env.tick(1);
            ++ticks;
        }
        EXPECT_EQ(ticks, c.ticks) << "attack " << c.attack;
        EXPECT_EQ(env.level, 128.0f);
    }
}

TEST(EnvelopeTest, DecayAndReleaseSixtyFourHalveEvery31Ticks) {
    Envelope decaying = startedEnvelope({.decay = 64, .sustain = 0});
    decaying.tick(1);  // attack 0: at 128
    for (int i = 0; i < 31; ++i) decaying.tick(1);
    EXPECT_EQ(decaying.stage, EnvStage::Decay);
    EXPECT_NEAR(decaying.level, 64.0f, 0.2f);

    Envelope releasing = startedEnvelope({.release = 64});
    releasing.tick(1);
    // Gate 0 after the first tick starts the release from 128.
    for (int i = 0; i < 31; ++i) releasing.tick(0);
    EXPECT_EQ(releasing.stage, EnvStage::Release);
    EXPECT_NEAR(releasing.level, 64.0f, 0.2f);
}

TEST(EnvelopeTest, SustainZeroEndsTheVoiceWhileHeld) {
    // With sustain 0 the decay falls towards zero and must end in Idle at exactly 0 while the gate
    // is still held.
    Envelope env = startedEnvelope({.decay = 20, .sustain = 0});
    int ticks = 0;
    while (env.stage != EnvStage::Idle && ticks < 10000) {
        env.tick(1);
        ++ticks;
    }
    EXPECT_EQ(env.stage, EnvStage::Idle);
    EXPECT_EQ(env.level, 0.0f);
    EXPECT_LT(ticks, 10000);
}

TEST(EnvelopeTest, ReleaseDuringAttackStartsFromTheLevelReached) {
    Envelope env = startedEnvelope({.attack = 64, .release = 100});
    for (int i = 0; i < 10; ++i) env.tick(1);
    // An attack of 64 climbs 2 per tick, so after 10 ticks the level is 20.
    EXPECT_EQ(env.level, 20.0f);
    env.tick(0);
    EXPECT_EQ(env.stage, EnvStage::Release);
    EXPECT_EQ(env.level, 20.0f * env.releaseMul);  // released within the same tick
}

TEST(EnvelopeTest, NoteOnDuringReleaseResumesAttackFromTheCurrentLevel) {
    Envelope env = startedEnvelope({.attack = 64, .release = 64});
    env.stage = EnvStage::Sustain;
    env.level = 90.0f;
    env.tick(0);
    const float released = env.level;
    EXPECT_LT(released, 90.0f);
    env.stage = EnvStage::Attack;  // the voice's note-on without full reset
    env.tick(1);
    // The attack resumes from the released level, not from zero, adding one step of 2.
    EXPECT_EQ(env.level, released + 2.0f);

    // Gate back on while still in Release also climbs from there, same tick.
    env.tick(0);
    const float again = env.level;
    env.tick(1);
    EXPECT_EQ(env.stage, EnvStage::Attack);
    EXPECT_EQ(env.level, again + 2.0f);
}

TEST(EnvelopeTest, SustainSlope) {
    const struct {
        float slope;
        float levelAfter;
    } cases[] = {
        {64.0f, 100.0f},   // holds exactly
        {100.0f, 128.0f},  // grows back and is clamped
        {128.0f, 128.0f},
    };
    for (const auto& c : cases) {
        Envelope env = startedEnvelope({.decay = 0, .sustain = 100, .slope = c.slope});
        for (int i = 0; i < 20000; ++i) env.tick(1);
        EXPECT_EQ(env.stage, EnvStage::Sustain) << "slope " << c.slope;
        // A slope of 64 keeps the level exactly at sustain. A larger slope makes the level grow
        // back and clamps it at 128.
        EXPECT_EQ(env.level, c.levelAfter) << "slope " << c.slope;
    }
}

TEST(EnvelopeTest, SustainSlopeBelowCentreFadesToIdleWhileHeld) {
    // A slope of 0, below the centre of 64, makes the sustain level decay while the gate is held.
    Envelope env = startedEnvelope({.decay = 0, .sustain = 100, .slope = 0});
    int ticks = 0;
    while (env.stage != EnvStage::Idle && ticks < 10000) {
        env.tick(1);
        ++ticks;
    }
    EXPECT_EQ(env.level, 0.0f);
    // 100 * 2^(-0.124 t) falls below 2^-13 after 159 ticks, plus one each for attack and decay.
    EXPECT_NEAR(ticks, 161, 1);
}

TEST(EnvelopeTest, IdleWithoutGateHoldsZeroAndResetKeepsTheLevel) {
    Envelope env = startedEnvelope({});
    env.tick(1);
    // reset changes only the stage to Idle. The level and output keep their value of 128 until the
    // next tick.
    env.reset();
    EXPECT_EQ(env.stage, EnvStage::Idle);
    EXPECT_EQ(env.level, 128.0f);
    EXPECT_EQ(env.output, 128.0f);
    env.tick(0);
    // An Idle tick with no gate forces both the level and the output to 0.
    EXPECT_EQ(env.level, 0.0f);
    EXPECT_EQ(env.output, 0.0f);

    env.tick(1);  // a held gate starts the attack from Idle in the same tick
    // The stage is Decay rather than Attack because an attack of 0 completes within the same tick.
    EXPECT_EQ(env.stage, EnvStage::Decay);
    EXPECT_EQ(env.level, 128.0f);
}

TEST(EnvelopeTest, ReleaseRunsOutToIdle) {
    // A release of 30 must run all the way to Idle with a level of exactly 0, not an
    // ever-shrinking tail.
    Envelope env = startedEnvelope({.release = 30});
    env.tick(1);
    int ticks = 0;
    while (env.stage != EnvStage::Idle && ticks < 100000) {
        env.tick(0);
        ++ticks;
    }
    EXPECT_EQ(env.stage, EnvStage::Idle);
    EXPECT_EQ(env.level, 0.0f);
}

}  // namespace
}  // namespace synth
