/*
 * Implements the control-rate LFO. setParams turns the seven-value block into a shape, two flags,
 * a phase step, a start phase and an output scale and offset. noteOn can restart the phase. tick
 * reads the shape at the current phase and then advances it. Sample-and-hold shares prevPhase and
 * randState with tick and draws a new value whenever the phase comes back below the previous one.
 */
#include "synth/units/Lfo.h"

#include "synth/units/SynthMath.h"

namespace synth {

namespace {

constexpr uint32_t kShapeMask = 7u;
constexpr uint32_t kPolarityMask = 0xFFu;
constexpr float kHalfCycleScale = 2147483648.0f;  // 2^31
constexpr float kRateScale = 0.5f;                // rate 128 is a quarter cycle per tick
constexpr uint32_t kHalfCycle = 0x80000000u;
constexpr uint32_t kParkedPhase = 0xFFFFFFFFu;
constexpr float kHalf = 0.5f;

float shapeValue(LfoShape shape, uint32_t phase, uint32_t& prevPhase, uint32_t& randState) {
    switch (shape) {
        case LfoShape::Triangle: {
            // Doubling folds the cycle, and the second half is inverted so it falls again: phase
            // 0xC0000000 doubles to 0x80000000 and inverts to 0x7FFFFFFF, about 0.5.
            uint32_t u = phase << 1;
            if (phase & kHalfCycle) u = ~u;
            return phaseFraction(u);
        }
        case LfoShape::Square:
            // The high half is the fraction of the largest phase, just below 1, rather than a
            // literal 1.
            return phase < kHalfCycle ? 0.0f : phaseFraction(kParkedPhase);
        case LfoShape::Sine:
            return kHalf * approxSin(kTwoPi * phaseFraction(phase)) + kHalf;
        case LfoShape::SampleHold:
            // A wrap shows up as a phase below the previous one. noteOn sets prevPhase to the
            // parked value so that the next tick always draws.
            if (phase < prevPhase) randState = nextRandom(randState);
            prevPhase = phase;
            return phaseFraction(randState);
        case LfoShape::Saw:
        default:
            return phaseFraction(phase);
    }
}

}  // namespace

void Lfo::reset(uint32_t seed) {
    phase = 0;
    prevPhase = 0;
    randState = seed;
}

void Lfo::setParams(const float* params) {
    // The mask makes values 5 to 7 fall through to the default case, which is Saw.
    shape = static_cast<LfoShape>(static_cast<uint32_t>(roundToInt(params[0])) & kShapeMask);
    keySync = roundToInt(params[1]);
    oneShot = roundToInt(params[2]);
    rate = roundToPhase(expCurve10(params[3] / kParamMax) * kHalfCycleScale * kRateScale);
    // Doubling spreads 0..128 over the whole cycle: 64 gives 2^30, doubled to 2^31, which is half
    // a cycle.
    startPhase = 2u * roundToPhase(params[4] / kParamMax * kHalfCycleScale);
    const float amount = params[6];
    switch (
        static_cast<LfoPolarity>(static_cast<uint32_t>(roundToInt(params[5])) & kPolarityMask)) {
        case LfoPolarity::Negative:
            scale = -amount;
            offset = 0.0f;
            break;
        case LfoPolarity::Bipolar:
            scale = amount;
            // The shape value lies in 0..1, so subtracting half the amount centres the output on
            // zero.
            offset = -amount * kHalf;
            break;
        default:
            scale = amount;
            offset = 0.0f;
            break;
    }
}

void Lfo::noteOn() {
    if (keySync == 0) return;
    phase = startPhase;
    prevPhase = kParkedPhase;  // any phase is below it, so the next tick draws anew
}

void Lfo::tick() {
    // The output comes before the advance, so the first tick after a key-synced noteOn reports
    // startPhase itself.
    output = shapeValue(shape, phase, prevPhase, randState) * scale + offset;
    const uint32_t advanced = phase + rate;
    // An unsigned overflow marks the end of a cycle. Once the phase is parked, any further step
    // overflows again or leaves it unchanged, so it stays parked until noteOn.
    phase = (advanced < phase && oneShot != 0) ? kParkedPhase : advanced;
}

}  // namespace synth
