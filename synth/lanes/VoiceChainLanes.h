// VoiceChainLanes: a voice's units after its oscillators - a noise
// oscillator in the last slot, both filters by their routing, the
// distortion's saturate or clip, the DC blocker - for a lane of voices in one
// loop over the samples. Each unit's recursion is short
// next to the work of a sample, but run one unit after another over a block,
// every unit waits on its own recursion; in one loop, the second filter works
// on sample i while the first is already at sample i + 1, and a ladder filter
// hides everything after it. Each lane does exactly the operations of the
// units' own renders (Oscillator::render, VoiceFilter::render,
// Distortion::renderMono, DcBlocker::renderMono, the parallel mix), so the
// bits are the same.
#pragma once

#include <cstdint>
#include <type_traits>

#include "synth/lanes/Lanes.h"
#include "synth/units/DcBlocker.h"
#include "synth/units/Distortion.h"
#include "synth/units/Oscillator.h"
#include "synth/units/SynthMath.h"
#include "synth/units/VoiceFilter.h"

namespace synth {

// How a voice's two filters meet.
enum class VoiceChainRouting : int32_t {
    Single = 0,    // the first filter alone
    Serial = 1,    // the first, then the second on its output
    Parallel = 2,  // both on the oscillators, mixed by the two gains
};

// One voice's units for the chain kernel, and its buffer of oscillator sum
// in, voice signal out. noise, when not null, is the voice's last oscillator,
// a noise oscillator the kernel renders into the sum of the others.
struct VoiceChainLane {
    Oscillator* noise;
    VoiceFilter* first;
    VoiceFilter* second;
    VoiceChainRouting routing;
    float firstGain;  // parallel mix
    float secondGain;
    Distortion* distortion;
    DcBlocker* dcBlocker;
    // The voice's amplitude ramp: the kernel leaves each sample times its
    // gain in the buffer and the gain after the last sample in *amplitude.
    float* amplitude;
    float amplitudeStep;
    float* buffer;
};

// Whether the chain kernel takes a voice with these units: a ladder is not
// taken as the second filter, and the distortion must be bypassed, saturating
// or clipping (its other modes keep state of their own).
inline bool voiceChainTakes(const VoiceFilter& second, VoiceChainRouting routing,
                            const Distortion& distortion) {
    const bool secondRuns = routing != VoiceChainRouting::Single;
    if (secondRuns && renderFamily(second.mode) == FilterFamily::Ladder) return false;
    const DistMode shape = static_cast<DistMode>(distortion.mode & kDistModeMask);
    return shape == DistMode::Bypass || shape == DistMode::Saturate || shape == DistMode::Clip;
}

// Whether the kernel can render this oscillator: noise, in the last slot.
inline bool voiceChainRendersNoise(const Oscillator& last) {
    return last.mode == OscMode::Noise;
}

// A chain lane runs a ladder as its first filter. Forced inline, as every
// helper outside the lane types' namespaces that the AVX builds call.
[[gnu::always_inline]] inline bool voiceChainHasLadder(const VoiceChainLane& lane) {
    return renderFamily(lane.first->mode) == FilterFamily::Ladder;
}

namespace voicechain {

// Noise oscillators in lanes, as Oscillator::render's noise: the generator,
// its state-variable colouring, and the sample added to (or, ring, multiplied
// into) the oscillator sum.
template <class V>
struct NoiseLanes {
    using Phase = typename V::Phase;
    Oscillator* oscillators[kMaxLanes];
    bool used[kMaxLanes] = {};
    uint32_t seeds[V::kWidth];
    Phase seed;
    V gain;
    NoiseCoefs<V> coefs;
    NoiseState<V> state;
    V ring;   // the lane multiplies the sum
    V noisy;  // the lane has a noise oscillator at all

    NoiseLanes(const VoiceChainLane* chain, int32_t lanes) {
        // Lanes without noise run a copy of the first noise lane and keep nothing.
        Oscillator* any = nullptr;
        for (int32_t j = 0; j < lanes; ++j) any = any != nullptr ? any : chain[j].noise;
        if (any == nullptr) return;
        bool ringLane[kMaxLanes] = {};
        float gains[V::kWidth];
        NoiseCoefs<float>* laneCoefs[kMaxLanes];
        NoiseState<float>* laneStates[kMaxLanes];
        for (int32_t j = 0; j < kMaxLanes; ++j) {
            Oscillator* own = j < lanes ? chain[j].noise : nullptr;
            used[j] = own != nullptr;
            oscillators[j] = own != nullptr ? own : any;
            ringLane[j] = used[j] && (static_cast<uint32_t>(own->flags) & kOscRingFlag) != 0;
            laneCoefs[j] = &oscillators[j]->noise;
            laneStates[j] = &oscillators[j]->noiseState;
            if (j < V::kWidth) {
                seeds[j] = oscillators[j]->noiseSeed;
                gains[j] = oscillators[j]->gain;
            }
        }
        seed = Phase::load(seeds);
        gain = V::load(gains);
        coefs = gatherRecord<V>(laneCoefs, kMaxLanes);
        state = gatherRecord<V>(laneStates, kMaxLanes);
        ring = laneMask<V>(ringLane, kMaxLanes);
        noisy = laneMask<V>(used, kMaxLanes);
    }

    V step(V sum) {
        const V v = gain * noiseStep(seed, state, coefs);
        return select(noisy, select(ring, sum * v, sum + v), sum);
    }

    void store(int32_t lanes, int32_t n) {
        seed.store(seeds);
        NoiseState<float>* laneStates[kMaxLanes];
        for (int32_t j = 0; j < lanes; ++j) laneStates[j] = &oscillators[j]->noiseState;
        scatterRecord<V>(state, laneStates, smallerCount(lanes, V::kWidth), used);
        for (int32_t j = 0; j < lanes && j < V::kWidth; ++j) {
            if (!used[j]) continue;
            Oscillator& osc = *oscillators[j];
            osc.noiseSeed = seeds[j];
            osc.phase += osc.increment * static_cast<uint32_t>(n);
        }
    }
};

// The most samples a chain call takes: a control frame at up to 96 kHz.
constexpr int32_t kMaxFrameSamples = 280;

// Sample i of every lane's buffer (padded to kMaxLanes) into samples[i] (one
// vector of V::kWidth floats), whole groups of V::kWidth samples through a
// transpose.
template <class V>
void transposeIn(float* const* buffer, float* samples, int32_t n) {
    int32_t i = 0;
    for (; i + V::kWidth <= n; i += V::kWidth) {
        V rows[V::kWidth];
        for (int32_t j = 0; j < V::kWidth; ++j) rows[j] = V::load(buffer[j] + i);
        V::transpose(rows);
        for (int32_t s = 0; s < V::kWidth; ++s) rows[s].store(samples + (i + s) * V::kWidth);
    }
    for (; i < n; ++i) gatherSample<V>(buffer, i).store(samples + i * V::kWidth);
}

// The reverse, into the used lanes' buffers only.
template <class V>
void transposeOut(const float* samples, float* const* buffer, int32_t lanes, int32_t n) {
    int32_t i = 0;
    for (; i + V::kWidth <= n; i += V::kWidth) {
        V rows[V::kWidth];
        for (int32_t s = 0; s < V::kWidth; ++s) rows[s] = V::load(samples + (i + s) * V::kWidth);
        V::transpose(rows);
        for (int32_t j = 0; j < lanes; ++j) rows[j].store(buffer[j] + i);
    }
    for (; i < n; ++i) scatterSample(V::load(samples + i * V::kWidth), buffer, lanes, i);
}

// The chain of one group of up to V::kWidth voices, its loop taken apart so
// that two groups can run side by side: the constructor loads the lanes,
// step(i) is one pass of the skewed loop (for i from 0 to n + 2), finish()
// stores everything back. kNoise: some lane renders noise.
// One group's units and routes, lane by lane; spare lanes repeat the last.
template <class V>
struct ChainUnits {
    VoiceFilter* first[kMaxLanes];
    VoiceFilter* second[kMaxLanes];
    DcBlocker* blocker[kMaxLanes];
    float* buffer[kMaxLanes];
    ShapeCoefs<float>* shape[kMaxLanes];
    bool always[kMaxLanes];
    bool secondRuns[kMaxLanes];
    bool serial[kMaxLanes];
    bool parallel[kMaxLanes];
    bool saturate[kMaxLanes];
    bool clip[kMaxLanes];
    float firstGain[V::kWidth];
    float secondGain[V::kWidth];
    float amplitude[V::kWidth] = {};
    float amplitudeStep[V::kWidth] = {};

    ChainUnits(const VoiceChainLane* chain, int32_t lanes) {
        for (int32_t j = 0; j < kMaxLanes; ++j) {
            const VoiceChainLane& lane = chain[j < lanes ? j : lanes - 1];
            first[j] = lane.first;
            second[j] = lane.second;
            blocker[j] = lane.dcBlocker;
            buffer[j] = lane.buffer;
            shape[j] = &lane.distortion->shape;
            always[j] = true;
            secondRuns[j] = lane.routing != VoiceChainRouting::Single;
            serial[j] = lane.routing == VoiceChainRouting::Serial;
            parallel[j] = lane.routing == VoiceChainRouting::Parallel;
            const DistMode mode = static_cast<DistMode>(lane.distortion->mode & kDistModeMask);
            saturate[j] = mode == DistMode::Saturate;
            clip[j] = mode == DistMode::Clip;
            if (j < V::kWidth) {
                firstGain[j] = lane.firstGain;
                secondGain[j] = lane.secondGain;
                amplitude[j] = *lane.amplitude;
                amplitudeStep[j] = lane.amplitudeStep;
            }
        }
    }
};

// The chain of one group of up to V::kWidth voices, its loop taken apart so
// that two groups can run side by side: the constructor loads the lanes,
// step(i) is one pass of the skewed loop (for i from 0 to n + 2), finish()
// stores everything back. kNoise: some lane renders noise.
template <class V, bool kLadder, bool kNoise>
struct ChainGroup {
    const VoiceChainLane* chain;
    int32_t lanes;
    int32_t n;
    ChainUnits<V> units;
    DcBlockerSide<float>* dcSides[kMaxLanes];
    FilterModePicks<V> firstPicks;
    FilterModePicks<V> secondPicks;
    FilterState<V> f1;
    FilterState<V> f2;
    V pickSerial;
    V pickParallel;
    V pickSaturate;
    V pickShaped;
    V g1;
    V g2;
    ShapeCoefs<V> shape;
    V offset = V::broadcast(kDenormalOffset);
    V divisor = V::broadcast(kLadderSaturationDivisor);
    V pole;
    V gain;
    V gainStep;
    DcBlockerSide<V> dc;
    NoiseLanes<V> noise;
    // What each stage left for the next in the previous pass.
    V sum = V::broadcast(0.0f);
    V x = sum;
    V out1 = sum;
    V mixed = sum;
    // The lanes' buffers, transposed into one vector per sample, in and out.
    float samples[kMaxFrameSamples * V::kWidth];

    ChainGroup(const VoiceChainLane* chainLanes, int32_t laneCount, int32_t count, float dcPole)
        : chain(chainLanes),
          lanes(laneCount),
          n(count),
          units(chainLanes, laneCount),
          firstPicks(units.first, units.always, laneCount),
          secondPicks(units.second, units.secondRuns, laneCount),
          f1(gatherFilters<V>(units.first, laneCount)),
          f2(gatherFilters<V>(units.second, laneCount)),
          pickSerial(laneMask<V>(units.serial, laneCount)),
          pickParallel(laneMask<V>(units.parallel, laneCount)),
          pickSaturate(laneMask<V>(units.saturate, laneCount)),
          pickShaped(pickSaturate | laneMask<V>(units.clip, laneCount)),
          g1(V::load(units.firstGain)),
          g2(V::load(units.secondGain)),
          shape(gatherRecord<V>(units.shape, laneCount)),
          pole(V::broadcast(dcPole)),
          gain(V::load(units.amplitude)),
          gainStep(V::load(units.amplitudeStep)),
          noise(chainLanes, kNoise ? laneCount : 0) {
        monoSides(units.blocker, lanes, dcSides);
        dc = gatherRecord<V>(dcSides, lanes);
        transposeIn<V>(units.buffer, samples, n);
    }

    // The stages, each with its own recursion: the noise; the first filter;
    // the second filter and the routing; the shaping and the DC blocker. They
    // run skewed, stage k on sample i - k, so within one pass no stage waits
    // on another and the processor overlaps their recursions.
    [[gnu::always_inline]] V noiseStage(int32_t i) {
        const V in = V::load(samples + i * V::kWidth);
        if constexpr (kNoise) return noise.step(in);
        return in;
    }
    [[gnu::always_inline]] void firstStage(V in) {
        x = in;
        out1 = f1.template step<kLadder>(x, firstPicks.pick, offset, divisor);
    }
    [[gnu::always_inline]] V secondStage(V in, V o1) {
        // The second filter never runs a ladder here. Single routing computes
        // it too, on the first filter's output, and keeps nothing of it.
        const V in2 = select(pickParallel, in, o1);
        const V out2 = f2.template step<false>(in2, secondPicks.pick, offset, divisor);
        return select(pickSerial, out2, select(pickParallel, o1 * g1 + out2 * g2, o1));
    }
    [[gnu::always_inline]] void thirdStage(int32_t i, V v) {
        // Saturate or clip, as shapeLanes; bypassed lanes keep their value.
        v = select(pickShaped, select(pickSaturate, saturateStep(v, shape), clipStep(v, shape)), v);
        // The DC blocker, then the amplitude ramp, as SynthVoice::mixInto.
        const V y = dc.step(v, pole, offset);
        (y * gain).store(samples + i * V::kWidth);
        gain = gain + gainStep;
    }

    [[gnu::always_inline]] void step(int32_t i) {
        // Each stage takes what the one before it left in the previous pass.
        const V stageOneIn = sum;
        const V stageTwoX = x;
        const V stageTwoIn = out1;
        const V stageThreeIn = mixed;
        if (i < n) sum = noiseStage(i);
        if (i >= 1 && i <= n) firstStage(stageOneIn);
        if (i >= 2 && i <= n + 1) mixed = secondStage(stageTwoX, stageTwoIn);
        if (i >= 3) thirdStage(i - 3, stageThreeIn);
    }

    void finish() {
        if constexpr (kNoise) noise.store(lanes, n);
        transposeOut<V>(samples, units.buffer, lanes, n);
        firstPicks.store(f1, units.first, lanes);
        secondPicks.store(f2, units.second, lanes);
        gain.store(units.amplitude);
        for (int32_t j = 0; j < lanes; ++j) *chain[j].amplitude = units.amplitude[j];
        scatterRecord<V>(dc, dcSides, lanes);
    }
};

template <class V, bool kLadder, bool kNoise>
void renderChains(const VoiceChainLane* chain, int32_t lanes, int32_t n, float dcPole) {
    ChainGroup<V, kLadder, kNoise> group(chain, lanes, n, dcPole);
    for (int32_t i = 0; i < n + 3; ++i) group.step(i);
    group.finish();
}

// Two groups in one loop: each group's recursions are bound by their
// latency, so the processor fills the one's waits with the other's work.
template <class V, bool kLadder, bool kNoiseA, bool kNoiseB>
void renderChainPair(const VoiceChainLane* chain, int32_t lanesA, int32_t lanesB, int32_t n,
                     float dcPole) {
    ChainGroup<V, kLadder, kNoiseA> a(chain, lanesA, n, dcPole);
    ChainGroup<V, kLadder, kNoiseB> b(chain + lanesA, lanesB, n, dcPole);
    for (int32_t i = 0; i < n + 3; ++i) {
        a.step(i);
        b.step(i);
    }
    a.finish();
    b.finish();
}

}  // namespace voicechain

// The chain of up to 2 V::kWidth voices that voiceChainTakes, each lane in
// place on its buffer, amplitude ramp included; dcPole is the DC blocker's
// pole (dcCoef). More than V::kWidth voices run as two groups side by side,
// the first V::kWidth voices and the rest.
template <class V>
void renderVoiceChainLanes(const VoiceChainLane* chain, int32_t lanes, int32_t n, float dcPole) {
    const int32_t lanesA = smallerCount(lanes, V::kWidth);
    const int32_t lanesB = lanes - lanesA;
    bool ladder = false;
    bool noiseA = false;
    bool noiseB = false;
    for (int32_t j = 0; j < lanes; ++j) {
        ladder = ladder || voiceChainHasLadder(chain[j]);
        (j < lanesA ? noiseA : noiseB) |= chain[j].noise != nullptr;
    }
    // Longer blocks than a control frame go in pieces of one.
    for (int32_t start = 0; start < n; start += voicechain::kMaxFrameSamples) {
        const int32_t count = smallerCount(voicechain::kMaxFrameSamples, n - start);
        VoiceChainLane piece[2 * kMaxLanes];
        for (int32_t j = 0; j < lanes; ++j) {
            piece[j] = chain[j];
            piece[j].buffer += start;
        }
        // Both groups run the ladder if either has one: a lane without one
        // keeps the same bits, as the picks take its own mode's output.
        auto render = [&]<bool kLadder>(std::bool_constant<kLadder>) {
            using namespace voicechain;
            if (lanesB == 0) {
                noiseA ? renderChains<V, kLadder, true>(piece, lanesA, count, dcPole)
                       : renderChains<V, kLadder, false>(piece, lanesA, count, dcPole);
            } else if (noiseA) {
                noiseB
                    ? renderChainPair<V, kLadder, true, true>(piece, lanesA, lanesB, count, dcPole)
                    : renderChainPair<V, kLadder, true, false>(piece, lanesA, lanesB, count,
                                                               dcPole);
            } else {
                noiseB
                    ? renderChainPair<V, kLadder, false, true>(piece, lanesA, lanesB, count, dcPole)
                    : renderChainPair<V, kLadder, false, false>(piece, lanesA, lanesB, count,
                                                                dcPole);
            }
        };
        ladder ? render(std::true_type{}) : render(std::false_type{});
    }
}

}  // namespace synth
