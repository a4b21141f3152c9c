// CompressorPairLanes: a Compressor's state and per-frame work with its two
// sides as lanes 0 and 1 of one vector, for the pair kernels that run it
// beside other units (the global mix tail, a lone channel's input stages).
// Each lane does what the unit does for its side, in the same order. Linked
// detectors take one level from (left + right) * 0.5: that sum is formed in
// lane 0 and spread to both lanes, so both sides get lane 0's level and gain
// target, as the unit hands the left's target to the right.
//
// V needs the pair operations of LaneVector4.
#pragma once

#include <cstdint>

#include "synth/lanes/Lanes.h"
#include "synth/units/Compressor.h"

namespace synth {

template <class V, Detector kDetector>
struct CompressorPairLanes {
    static constexpr bool kRms =
        kDetector == Detector::LinkedRms || kDetector == Detector::StereoRms;

    CompressorCoefs<V> coefs;
    CompressorSide<V> sides;
    float* line;
    float* window;
    int32_t lookAhead;
    int32_t lineIndex;
    uint32_t rmsIndex;

    [[gnu::always_inline]] explicit CompressorPairLanes(const Compressor& c)
        : coefs(broadcastRecord<V>(c.coefs)),
          sides(gatherRecordPair<V>(c.left, c.right)),
          line(c.lookAheadLine),
          window(c.rmsWindow),
          lookAhead(c.lookAhead),
          lineIndex(c.lookAheadIndex),
          rmsIndex(static_cast<uint32_t>(c.rmsIndex)) {
        // Linked detectors work on the left's envelope or sum in both lanes.
        if constexpr (kDetector == Detector::LinkedPeak) sides.peak = spreadFirst(sides.peak);
        if constexpr (kDetector == Detector::LinkedRms) sides.rmsSum = spreadFirst(sides.rmsSum);
    }

    // Compressor::detect on the frame x: the envelope or the sum of squares
    // per side, not yet a level.
    [[gnu::always_inline]] V detect(V x) {
        const V offset = V::broadcast(kDenormalOffset);
        if constexpr (kDetector == Detector::LinkedPeak) {
            const V m = spreadFirst(x + swapPairs(x)) * V::broadcast(0.5f);
            sides.peak = compressorPeak(m, sides.peak);
            return sides.peak;
        } else if constexpr (kDetector == Detector::LinkedRms) {
            const V m = spreadFirst(x + swapPairs(x)) * V::broadcast(0.5f) + offset;
            const V square = m * m;
            sides.rmsSum = sides.rmsSum - V::broadcast(window[2 * rmsIndex]) + square;
            square.storeFirst(window + 2 * rmsIndex);
            rmsIndex = (rmsIndex + 1) & (kCompressorRmsWindow - 1);
            return sides.rmsSum;
        } else if constexpr (kDetector == Detector::StereoPeak) {
            sides.peak = compressorPeak(x, sides.peak);
            return sides.peak;
        } else {
            const V m = x + offset;
            const V square = m * m;
            sides.rmsSum = sides.rmsSum - V::loadPair(window + 2 * rmsIndex) + square;
            square.storePair(window + 2 * rmsIndex);
            rmsIndex = (rmsIndex + 1) & (kCompressorRmsWindow - 1);
            return sides.rmsSum;
        }
    }

    // Compressor::gainTargets for what detect gave (in any lanes: the pair
    // kernels may work out two frames at once).
    [[gnu::always_inline]] V targets(V detected) const {
        const V level =
            kRms ? compressorRmsLevel(detected, coefs.invThreshold) : detected * coefs.invThreshold;
        return compressorGainTarget(level, coefs.slope);
    }

    // Compressor::applyGain: the frame x into the look-ahead line, and out of
    // it the frame from before, times the gains smoothed towards targets.
    [[gnu::always_inline]] V applyGain(V x, V targets) {
        const V old = V::loadPair(line + 2 * lineIndex);
        (x * coefs.invThreshold).storePair(line + 2 * lineIndex);
        lineIndex = lineIndex + 1 > lookAhead ? 0 : lineIndex + 1;
        sides.gain = compressorSmoothGain(sides.gain, targets, coefs.attack, coefs.release);
        return old * coefs.makeup * sides.gain;
    }

    // The running state back into the unit.
    [[gnu::always_inline]] void store(Compressor& c) const {
        c.lookAheadIndex = lineIndex;
        c.rmsIndex = static_cast<int32_t>(rmsIndex);
        scatterRecordPair<V>(sides, c.left, c.right);
    }
};

}  // namespace synth
