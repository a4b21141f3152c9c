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

template <class V, bool kLadder, bool kNoise>
void renderChains(const VoiceChainLane* chain, int32_t lanes, int32_t n, float dcPole) {
    VoiceFilter* first[kMaxLanes];
    VoiceFilter* second[kMaxLanes];
    Distortion* distortion[kMaxLanes];
    DcBlocker* blocker[kMaxLanes];
    float* buffer[kMaxLanes];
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
    for (int32_t j = 0; j < kMaxLanes; ++j) {
        const VoiceChainLane& lane = chain[j < lanes ? j : lanes - 1];
        first[j] = lane.first;
        second[j] = lane.second;
        distortion[j] = lane.distortion;
        blocker[j] = lane.dcBlocker;
        buffer[j] = lane.buffer;
        always[j] = true;
        secondRuns[j] = lane.routing != VoiceChainRouting::Single;
        serial[j] = lane.routing == VoiceChainRouting::Serial;
        parallel[j] = lane.routing == VoiceChainRouting::Parallel;
        const DistMode shape = static_cast<DistMode>(lane.distortion->mode & kDistModeMask);
        saturate[j] = shape == DistMode::Saturate;
        clip[j] = shape == DistMode::Clip;
        if (j < V::kWidth) {
            firstGain[j] = lane.firstGain;
            secondGain[j] = lane.secondGain;
            amplitude[j] = *lane.amplitude;
            amplitudeStep[j] = lane.amplitudeStep;
        }
    }

    const FilterModePicks<V> firstPicks(first, always, lanes);
    const FilterModePicks<V> secondPicks(second, secondRuns, lanes);
    FilterState<V> f1 = gatherFilters<V>(first, lanes);
    FilterState<V> f2 = gatherFilters<V>(second, lanes);
    const V pickSerial = laneMask<V>(serial, lanes);
    const V pickParallel = laneMask<V>(parallel, lanes);
    const V pickSaturate = laneMask<V>(saturate, lanes);
    const V pickClip = laneMask<V>(clip, lanes);
    const V pickShaped = pickSaturate | pickClip;
    const V g1 = V::load(firstGain);
    const V g2 = V::load(secondGain);
    ShapeCoefs<float>* shapes[kMaxLanes];
    for (int32_t j = 0; j < lanes; ++j) shapes[j] = &distortion[j]->shape;
    const ShapeCoefs<V> shape = gatherRecord<V>(shapes, lanes);
    const V offset = V::broadcast(kDenormalOffset);
    const V divisor = V::broadcast(kLadderSaturationDivisor);
    const V pole = V::broadcast(dcPole);
    V gain = V::load(amplitude);
    const V gainStep = V::load(amplitudeStep);
    DcBlockerSide<float>* dcSides[kMaxLanes];
    monoSides(blocker, lanes, dcSides);
    DcBlockerSide<V> dc = gatherRecord<V>(dcSides, lanes);

    // The stages, each with its own recursion: the noise; the first filter;
    // the second filter and the routing; the shaping and the DC blocker. They
    // run skewed, stage k on sample i - k, so within one pass of the loop no
    // stage waits on another and the processor overlaps their recursions.
    NoiseLanes<V> noise(chain, kNoise ? lanes : 0);
    // The lanes' buffers, transposed into one vector per sample, in and out.
    float samples[kMaxFrameSamples * V::kWidth];
    transposeIn<V>(buffer, samples, n);
    auto noiseStage = [&](int32_t i) {
        const V sum = V::load(samples + i * V::kWidth);
        if constexpr (kNoise) return noise.step(sum);
        return sum;
    };
    auto firstStage = [&](V in, V& x, V& out1) {
        x = in;
        out1 = f1.template step<kLadder>(x, firstPicks.pick, offset, divisor);
    };
    auto secondStage = [&](V x, V out1) {
        // The second filter never runs a ladder here. Single routing computes
        // it too, on the first filter's output, and keeps nothing of it.
        const V in2 = select(pickParallel, x, out1);
        const V out2 = f2.template step<false>(in2, secondPicks.pick, offset, divisor);
        return select(pickSerial, out2, select(pickParallel, out1 * g1 + out2 * g2, out1));
    };
    auto thirdStage = [&](int32_t i, V v) {
        // Saturate or clip, as shapeLanes; bypassed lanes keep their value.
        v = select(pickShaped, select(pickSaturate, saturateStep(v, shape), clipStep(v, shape)), v);
        // The DC blocker, then the amplitude ramp, as SynthVoice::mixInto.
        const V y = dc.step(v, pole, offset);
        (y * gain).store(samples + i * V::kWidth);
        gain = gain + gainStep;
    };

    V sum = V::broadcast(0.0f);
    V x = sum;
    V out1 = sum;
    V mixed = sum;
    for (int32_t i = 0; i < n + 3; ++i) {
        // Each stage takes what the one before it left in the previous pass.
        const V stageOneIn = sum;
        const V stageTwoX = x;
        const V stageTwoIn = out1;
        const V stageThreeIn = mixed;
        if (i < n) sum = noiseStage(i);
        if (i >= 1 && i <= n) firstStage(stageOneIn, x, out1);
        if (i >= 2 && i <= n + 1) mixed = secondStage(stageTwoX, stageTwoIn);
        if (i >= 3) thirdStage(i - 3, stageThreeIn);
    }
    if constexpr (kNoise) noise.store(lanes, n);
    transposeOut<V>(samples, buffer, lanes, n);

    firstPicks.store(f1, first, lanes);
    secondPicks.store(f2, second, lanes);
    gain.store(amplitude);
    for (int32_t j = 0; j < lanes; ++j) *chain[j].amplitude = amplitude[j];
    scatterRecord<V>(dc, dcSides, lanes);
}

}  // namespace voicechain

// The chain of up to V::kWidth voices that voiceChainTakes, each lane in
// place on its buffer, amplitude ramp included; dcPole is the DC blocker's
// pole (dcCoef).
template <class V>
void renderVoiceChainLanes(const VoiceChainLane* chain, int32_t lanes, int32_t n, float dcPole) {
    bool ladder = false;
    bool noise = false;
    for (int32_t j = 0; j < lanes; ++j) {
        ladder = ladder || voiceChainHasLadder(chain[j]);
        noise = noise || chain[j].noise != nullptr;
    }
    // Longer blocks than a control frame go in pieces of one.
    for (int32_t start = 0; start < n; start += voicechain::kMaxFrameSamples) {
        const int32_t count = smallerCount(voicechain::kMaxFrameSamples, n - start);
        VoiceChainLane piece[kMaxLanes];
        for (int32_t j = 0; j < lanes; ++j) {
            piece[j] = chain[j];
            piece[j].buffer += start;
        }
        if (ladder) {
            noise ? voicechain::renderChains<V, true, true>(piece, lanes, count, dcPole)
                  : voicechain::renderChains<V, true, false>(piece, lanes, count, dcPole);
        } else {
            noise ? voicechain::renderChains<V, false, true>(piece, lanes, count, dcPole)
                  : voicechain::renderChains<V, false, false>(piece, lanes, count, dcPole);
        }
    }
}

}  // namespace synth
