// ChannelInputLanes: a channel's input DC blocker, compressor and bass boost
// (SynthChannel::renderInputStages) for a channel that runs alone, frame by
// frame in one loop, its two sides as lanes of one vector, lane 0 left and
// lane 1 right, the others idle. Each lane does exactly what the units' own
// renders do for its side, in the same order, so the bits are the same; the
// sides share one instruction, and the three recursions, in one loop,
// overlap. The channel buffer, the look-ahead line and the RMS window are
// interleaved, so a side pair is one 64-bit load or store.
//
// V needs the pair operations of LaneVector4; every four-lane kernel table
// holds the kernel (LaneKernelTable.h).
#pragma once

#include <cstdint>

#include "synth/lanes/CompressorPairLanes.h"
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

    CompressorPairLanes<V, kDetector> compressor(*in.compressor);

    BassBoost& boost = *in.bassBoost;
    const ShelfCoefs<V> shelf = broadcastRecord<V>(boost.coefs);
    ShelfSide<V> shelfState = gatherRecordPair<V>(boost.left, boost.right);

    for (int32_t i = 0; i < n; ++i) {
        V x = dcState.step(V::loadPair(buffer + 2 * i), pole, offset);
        if constexpr (kCompress) {
            x = compressor.applyGain(x, compressor.targets(compressor.detect(x)));
        }
        if constexpr (kBoost) x = shelfState.step(x, shelf, offset);
        x.storePair(buffer + 2 * i);
    }

    scatterRecordPair<V>(dcState, dc.state.left, dc.state.right);
    if constexpr (kCompress) compressor.store(*in.compressor);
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
