// MixTailLanes: the engine's global mix tail (renderMixTail in
// GlobalChain.cpp) with its two sides as lanes of one vector, lane 0 left and
// lane 1 right, the others idle at zero. Each lane does exactly what the scalar
// tail does for its side, in the same order, stage for stage, so the bits are
// the same; the two sides' steps simply share one instruction. The mix, the
// echo, the look-ahead line and the RMS window are interleaved, so a side pair
// is one 64-bit load or store.
//
// Linked detectors take one level from (left + right) * 0.5: that sum is formed
// in lane 0 and spread to both lanes, so both sides get lane 0's level and
// gain target, as the scalar tail hands the left's target to the right.
//
// The stages are skewed as in the scalar tail, except that the gain runs
// further behind: the gain targets (a square root and a division, slow) then
// have time to arrive, and they are worked out for two frames at once in one
// vector. Each value still goes through the same operations.
//
// V needs the pair operations of LaneVector4; every four-lane kernel table
// holds the kernel (LaneKernelTable.h).
#pragma once

#include <cstdint>

#include "synth/lanes/CompressorPairLanes.h"
#include "synth/lanes/Lanes.h"
#include "synth/units/Compressor.h"
#include "synth/units/DcBlocker.h"
#include "synth/units/Reverb.h"
#include "synth/units/ToneCut.h"

namespace synth {

// What the tail works on: n frames of the buffers and the units it steps in
// place.
struct MixTail {
    float* mix = nullptr;               // interleaved main mix, in place
    const float* reverbLeft = nullptr;  // the reverb's high-pass inputs per side
    const float* reverbRight = nullptr;
    const float* echo = nullptr;  // interleaved echo wet signal
    Reverb* reverb = nullptr;     // its output high-pass
    DcBlocker* dcBlocker = nullptr;
    Compressor* compressor = nullptr;
    ToneCut* toneCut = nullptr;
};

// Two scalars as lanes 0 and 1, the other lanes zero.
template <class V>
V sidePair(float left, float right) {
    float values[V::kWidth] = {};
    values[0] = left;
    values[1] = right;
    return V::load(values);
}

// Lanes 0 and 1 back into two scalars.
template <class V>
void storeSides(V value, float& left, float& right) {
    float values[V::kWidth];
    value.store(values);
    left = values[0];
    right = values[1];
}

// The tail over n frames; r is the DC blocker's pole (dcCoef). Returns
// whether a reverb high-pass state was subnormal.
template <class V, bool kCompressor, Detector kDetector, bool kHighCut>
bool renderMixTailPairs(MixTail& t, int32_t n, float r) {
    float* mix = t.mix;
    const V zero = V::broadcast(0.0f);
    const V offset = V::broadcast(kDenormalOffset);

    Reverb& reverb = *t.reverb;
    const V reverbCut = V::broadcast(reverb.lowCut);
    V reverbState = sidePair<V>(reverb.left.lowCutState, reverb.right.lowCutState);
    int32_t tiny = 0;  // lanes whose high-pass state was subnormal, as bits

    DcBlocker& dc = *t.dcBlocker;
    const V pole = V::broadcast(r);
    DcBlockerSide<V> dcState = gatherRecordPair<V>(dc.state.left, dc.state.right);

    ToneCut& toneCut = *t.toneCut;
    const ToneCutCoefs<V> cutCoefs = broadcastRecord<V>(toneCut.coefs);
    ToneCutSide<V> cutState = gatherRecordPair<V>(toneCut.left, toneCut.right);

    Compressor& c = *t.compressor;
    CompressorPairLanes<V, kDetector> compressor(c);

    const float* reverbLeft = t.reverbLeft;
    const float* reverbRight = t.reverbRight;
    const float* echo = t.echo;

    V mixed = zero;    // the mix with reverb and echo, for the DC blocker
    V blocked = zero;  // DC blocker's output, for the cuts
    V cut = zero;      // the cuts' output, for the detector
    // The gain works on frame i - kGainLag at step i. Frame f's targets are
    // ready from step f + 4 on (detection of f + 1) and its ring slot is taken
    // again at step f + kRing + 3 at the earliest, so the slot holds them when
    // the gain reads it. The detector's input waits in the mix, whose frame
    // the input stage has read by then.
    constexpr int32_t kGainLag = 8;
    constexpr int32_t kRing = 8;
    static_assert(kGainLag >= 5 && kGainLag < kRing + 3, "the ring must hold the lag");
    float targetRing[2 * kRing];  // gain targets of frame f at 2 (f mod kRing)
    // Compressor::applyGain, output frame i.
    auto gainStage = [&](int32_t i) __attribute__((always_inline)) {
        const V detected = V::loadPair(mix + 2 * i);
        const V targets = V::loadPair(targetRing + 2 * (i & (kRing - 1)));
        compressor.applyGain(detected, targets).storePair(mix + 2 * i);
    };
    // Compressor::detect, frame i: the detector's envelope or sum per side.
    // The gain targets follow for two frames at once (the square root and the
    // division are slow, and lanes 2 and 3 are free), frame i - 1 from pending.
    V pending = zero;
    // Compressor::gainTargets for frame i in lanes 0 and 1 and, when both, frame
    // i + 1 in lanes 2 and 3.
    auto targetStage = [&](int32_t i, V detected, bool both) __attribute__((always_inline)) {
        const V targets = compressor.targets(detected);
        float* to = targetRing + 2 * (i & (kRing - 1));
        if (both) {
            targets.store(to);
        } else {
            targets.storePair(to);
        }
    };
    auto detectStage = [&](int32_t i) __attribute__((always_inline)) {
        cut.storePair(mix + 2 * i);
        return compressor.detect(cut);
    };
    // Detection with its targets: an odd frame completes a pair; the block's
    // last frame, if even, goes alone.
    auto detectAndTarget = [&](int32_t i) __attribute__((always_inline)) {
        const V detected = detectStage(i);
        if (i & 1) {
            targetStage(i - 1, joinPairs(pending, detected), true);
        } else if (i == n - 1) {
            targetStage(i, detected, false);
        } else {
            pending = detected;
        }
    };
    // Low and high cut, frame i (stored when the compressor is off).
    auto cutStage = [&](int32_t i) __attribute__((always_inline)) {
        cut = cutState.template step<kHighCut>(blocked, cutCoefs.low, cutCoefs.high);
        if constexpr (!kCompressor) cut.storePair(mix + 2 * i);
    };
    auto dcStage = [&]() __attribute__((always_inline)) {
        blocked = dcState.step(mixed, pole, offset);
    };
    // Reverb::highPassStep, then the sums, frame i.
    auto inputStage = [&](int32_t i) __attribute__((always_inline)) {
        const V v = V::loadSides(reverbLeft + i, reverbRight + i);
        reverbState = reverbState + reverbCut * (v - reverbState);
        tiny |= signBits(subnormalMask(reverbState));
        const V wet = v - reverbState;
        mixed = (V::loadPair(mix + 2 * i) + wet) + V::loadPair(echo + 2 * i);
    };
    // Step i runs each stage on its frame: gain i - kGainLag, detection i - 3,
    // cuts i - 2, DC blocker i - 1, input i. The first and last steps run only
    // the stages that have a frame; in between all run, two steps at a time
    // from an even detection frame, so each pair's targets come in one go.
    constexpr int32_t kLast = kCompressor ? kGainLag : 2;
    auto step = [&](int32_t i) __attribute__((always_inline)) {
        if (kCompressor && i >= kGainLag && i < n + kGainLag) gainStage(i - kGainLag);
        if (kCompressor && i >= 3 && i < n + 3) detectAndTarget(i - 3);
        if (i >= 2 && i < n + 2) cutStage(i - 2);
        if (i >= 1 && i < n + 1) dcStage();
        if (i < n) inputStage(i);
    };
    constexpr int32_t kFirstPaired = kCompressor ? kGainLag + 1 : 2;
    static_assert((kGainLag + 1 - 3) % 2 == 0, "paired steps start at an even detection frame");
    int32_t i = 0;
    for (; i < smallerCount(kFirstPaired, n); ++i) step(i);
    for (; i + 1 < n; i += 2) {
        if constexpr (kCompressor) {
            gainStage(i - kGainLag);
            pending = detectStage(i - 3);
        }
        cutStage(i - 2);
        dcStage();
        inputStage(i);
        if constexpr (kCompressor) {
            gainStage(i + 1 - kGainLag);
            targetStage(i - 3, joinPairs(pending, detectStage(i - 2)), true);
        }
        cutStage(i - 1);
        dcStage();
        inputStage(i + 1);
    }
    for (; i < n + kLast; ++i) step(i);

    storeSides(reverbState, reverb.left.lowCutState, reverb.right.lowCutState);
    scatterRecordPair<V>(dcState, dc.state.left, dc.state.right);
    scatterRecordPair<V>(cutState, toneCut.left, toneCut.right);
    if constexpr (kCompressor) compressor.store(c);
    constexpr int32_t kSideLanes = 3;  // lanes 0 and 1
    return (tiny & kSideLanes) != 0;
}

// The tail's forms: each is an instantiation of its own, on the scalar path
// and in the lanes. kCompressor: the compressor is on, with detector
// kDetector. kHighCut: the high cut runs (at exactly 1 it would pass the
// signal unchanged, so it is skipped and its state stands still).
template <bool kCompressor, Detector kDetector, bool kHighCut>
struct MixTailForm {};

template <bool kCompressor, Detector kDetector, class Render>
bool withHighCut(bool highCut, Render& render) {
    return highCut ? render(MixTailForm<kCompressor, kDetector, true>{})
                   : render(MixTailForm<kCompressor, kDetector, false>{});
}

// render(MixTailForm<...>{}) for the form the compressor's mode and the
// high cut's coefficient ask for.
template <class Render>
bool renderMixTailForm(const Compressor& c, const ToneCut& toneCut, Render render) {
    const bool highCut = toneCut.highCut();
    if (c.modeWord & kCompressorModeOff) {
        return withHighCut<false, Detector::LinkedPeak>(highCut, render);
    }
    return withDetector(c.detector(),
                        [&]<Detector kDetector>(std::integral_constant<Detector, kDetector>) {
                            return withHighCut<true, kDetector>(highCut, render);
                        });
}

template <class V>
bool renderMixTailLanes(MixTail& t, int32_t n, float r) {
    return renderMixTailForm(*t.compressor, *t.toneCut,
                             [&]<bool kCompressor, Detector kDetector, bool kHighCut>(
                                 MixTailForm<kCompressor, kDetector, kHighCut>) {
                                 return renderMixTailPairs<V, kCompressor, kDetector, kHighCut>(
                                     t, n, r);
                             });
}

}  // namespace synth
