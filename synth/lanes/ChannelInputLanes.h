// ChannelInputLanes: a channel's input DC blocker, compressor and bass boost
// (SynthChannel::renderInputStages) for a channel that runs alone, frame by
// frame in one loop, its two sides as lanes of one vector, lane 0 left and
// lane 1 right, the others idle. Each lane does exactly what the units' own
// renders do for its side, in the same order, so the bits are the same; the
// sides share one instruction, and the three recursions, in one loop,
// overlap. The channel buffer, the look-ahead line and the RMS window are
// interleaved, so a side pair is one 64-bit load or store.
//
// Linked detectors take one level from (left + right) * 0.5: that sum is
// formed in lane 0 and spread to both lanes, so both sides get lane 0's level
// and gain target, as the unit hands the left's target to the right.
//
// V needs the pair operations of LaneVector4; every four-lane kernel table
// holds the kernel (LaneKernelTable.h).
#pragma once

#include <cstdint>

#include "synth/lanes/Lanes.h"
#include "synth/units/BassBoost.h"
#include "synth/units/Compressor.h"
#include "synth/units/DcBlocker.h"

namespace synth {

// The units the kernel steps in place, and the channel's n interleaved frames.
struct ChannelInput {
    float* buffer = nullptr;
    DcBlocker* dcBlocker = nullptr;
    Compressor* compressor = nullptr;
    BassBoost* bassBoost = nullptr;
};

// kCompress: the compressor is on, with detector kDetector; kBoost: the bass
// boost is enabled.
template <class V, bool kCompress, Detector kDetector, bool kBoost>
void renderChannelInputPairs(const ChannelInput& in, int32_t n) {
    float* buffer = in.buffer;
    const V offset = V::broadcast(kDenormalOffset);

    DcBlocker& dc = *in.dcBlocker;
    const V pole = V::broadcast(dc.coefs.pole);
    DcBlockerSide<V> dcState = gatherRecordPair<V>(dc.state.left, dc.state.right);

    Compressor& c = *in.compressor;
    const CompressorCoefs<V> coefs = broadcastRecord<V>(c.coefs);
    const V invT = coefs.invThreshold;
    const V half = V::broadcast(0.5f);
    // Linked detectors work on the left's envelope or sum in both lanes.
    CompressorSide<V> sides = gatherRecordPair<V>(c.left, c.right);
    if constexpr (kDetector == Detector::LinkedPeak) sides.peak = spreadFirst(sides.peak);
    if constexpr (kDetector == Detector::LinkedRms) sides.rmsSum = spreadFirst(sides.rmsSum);
    float* line = c.lookAheadLine;
    float* window = c.rmsWindow;
    const int32_t lookAhead = c.lookAhead;
    int32_t lineIndex = c.lookAheadIndex;
    uint32_t rmsIndex = static_cast<uint32_t>(c.rmsIndex);

    BassBoost& boost = *in.bassBoost;
    const ShelfCoefs<V> shelf = broadcastRecord<V>(boost.coefs);
    ShelfSide<V> shelfState = gatherRecordPair<V>(boost.left, boost.right);

    // Compressor::detect: the level per side.
    auto detect = [&](V x) __attribute__((always_inline)) {
        if constexpr (kDetector == Detector::LinkedPeak) {
            const V m = spreadFirst(x + swapPairs(x)) * half;
            sides.peak = compressorPeak(m, sides.peak);
            return sides.peak * invT;
        } else if constexpr (kDetector == Detector::LinkedRms) {
            const V m = spreadFirst(x + swapPairs(x)) * half + offset;
            const V square = m * m;
            sides.rmsSum = sides.rmsSum - V::broadcast(window[2 * rmsIndex]) + square;
            square.storeFirst(window + 2 * rmsIndex);
            rmsIndex = (rmsIndex + 1) & (kCompressorRmsWindow - 1);
            return compressorRmsLevel(sides.rmsSum, invT);
        } else if constexpr (kDetector == Detector::StereoPeak) {
            sides.peak = compressorPeak(x, sides.peak);
            return sides.peak * invT;
        } else {
            const V m = x + offset;
            const V square = m * m;
            sides.rmsSum = sides.rmsSum - V::loadPair(window + 2 * rmsIndex) + square;
            square.storePair(window + 2 * rmsIndex);
            rmsIndex = (rmsIndex + 1) & (kCompressorRmsWindow - 1);
            return compressorRmsLevel(sides.rmsSum, invT);
        }
    };
    // Compressor::gainTargets and applyGain.
    auto compress = [&](V x) __attribute__((always_inline)) {
        const V targets = compressorGainTarget(detect(x), coefs.slope);
        const V old = V::loadPair(line + 2 * lineIndex);
        (x * invT).storePair(line + 2 * lineIndex);
        lineIndex = lineIndex + 1 > lookAhead ? 0 : lineIndex + 1;
        sides.gain = compressorSmoothGain(sides.gain, targets, coefs.attack, coefs.release);
        return old * coefs.makeup * sides.gain;
    };

    for (int32_t i = 0; i < n; ++i) {
        V x = dcState.step(V::loadPair(buffer + 2 * i), pole, offset);
        if constexpr (kCompress) x = compress(x);
        if constexpr (kBoost) x = shelfState.step(x, shelf, offset);
        x.storePair(buffer + 2 * i);
    }

    scatterRecordPair<V>(dcState, dc.state.left, dc.state.right);
    if constexpr (kCompress) {
        c.lookAheadIndex = lineIndex;
        c.rmsIndex = static_cast<int32_t>(rmsIndex);
        scatterRecordPair<V>(sides, c.left, c.right);
    }
    if constexpr (kBoost) scatterRecordPair<V>(shelfState, boost.left, boost.right);
}

// The kernel's forms: each is an instantiation of its own, on the scalar
// path and in the lanes.
template <bool kCompress, Detector kDetector, bool kBoost>
struct ChannelInputForm {};

// render(ChannelInputForm<...>{}) for the form the compressor's mode and the
// bass boost ask for; without the compressor the detector plays no part.
template <class Render>
void renderChannelInputForm(const Compressor& c, const BassBoost& boost, Render render) {
    auto withBoost = [&]<bool kCompress, Detector kDetector>() {
        if (boost.enabled) {
            render(ChannelInputForm<kCompress, kDetector, true>{});
        } else {
            render(ChannelInputForm<kCompress, kDetector, false>{});
        }
    };
    if (c.modeWord & kCompressorModeOff) {
        withBoost.template operator()<false, Detector::LinkedPeak>();
        return;
    }
    withDetector(c.detector(),
                 [&]<Detector kDetector>(std::integral_constant<Detector, kDetector>) {
                     withBoost.template operator()<true, kDetector>();
                 });
}

template <class V>
void renderChannelInputLanes(const ChannelInput& in, int32_t n) {
    renderChannelInputForm(*in.compressor, *in.bassBoost,
                           [&]<bool kCompress, Detector kDetector, bool kBoost>(
                               ChannelInputForm<kCompress, kDetector, kBoost>) {
                               renderChannelInputPairs<V, kCompress, kDetector, kBoost>(in, n);
                           });
}

}  // namespace synth
