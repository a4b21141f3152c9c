// The kernel table for one vector type: every lane kernel instantiated for V.
// Each file that builds kernels for an instruction set includes this once and
// exports laneKernelTable<V>() for its vector types, so the tables cannot
// drift apart.
#pragma once

#include "synth/lanes/ChannelInputLanes.h"
#include "synth/lanes/Lanes.h"
#include "synth/lanes/MixTailLanes.h"
#include "synth/lanes/VoiceChainLanes.h"
#include "synth/units/BassBoost.h"
#include "synth/units/DcBlocker.h"
#include "synth/units/Distortion.h"
#include "synth/units/ModDelay.h"
#include "synth/units/Oscillator.h"
#include "synth/units/Reverb.h"
#include "synth/units/VoiceFilter.h"

namespace synth {

namespace lanetable {

// The kernels that take the DC blockers' pole from the blockers (all of one engine).
template <class V>
void voiceChains(const VoiceChainLane* chain, int32_t lanes, int32_t n) {
    renderVoiceChainLanes<V>(chain, lanes, n, chain[0].dcBlocker->coefs.pole);
}

template <class V>
void dcBlockers(DcBlocker* const* blockers, float* const* buffers, int32_t lanes, int32_t n) {
    renderDcBlockerLanes<V>(blockers, buffers, lanes, n, blockers[0]->coefs.pole);
}

template <class V>
void stereoDcBlockers(DcBlocker* const* blockers, float* const* buffers, int32_t channels,
                      int32_t n) {
    renderDcBlockerStereoLanes<V>(blockers, buffers, channels, n, blockers[0]->coefs.pole);
}

template <class V>
void dcBlockersThenBassBoosts(DcBlocker* const* blockers, BassBoost* const* boosts,
                              float* const* buffers, int32_t channels, int32_t n) {
    renderDcThenBassLanes<V>(blockers, boosts, buffers, channels, n, blockers[0]->coefs.pole);
}

template <class V>
bool mixTail(MixTail& tail, int32_t n) {
    return renderMixTailLanes<V>(tail, n, tail.dcBlocker->coefs.pole);
}

// The mix tail runs one stereo pair, so only four-lane tables hold it.
template <class V>
constexpr auto mixTailKernel() -> bool (*)(MixTail&, int32_t) {
    if constexpr (V::kWidth == 4) {
        return &mixTail<V>;
    } else {
        return nullptr;
    }
}

// So does a lone channel's input stages.
template <class V>
constexpr auto channelInputKernel() -> void (*)(const ChannelInput&, int32_t) {
    if constexpr (V::kWidth == 4) {
        return &renderChannelInputLanes<V>;
    } else {
        return nullptr;
    }
}

}  // namespace lanetable

template <class V>
constexpr LaneKernels laneKernelTable() {
    return LaneKernels{
        .width = V::kWidth,
        .filters = &renderFilterLanes<V>,
        .mixedFilters = &renderMixedFilterLanes<V>,
        .dcBlockers = &lanetable::dcBlockers<V>,
        .stereoDcBlockers = &lanetable::stereoDcBlockers<V>,
        .bassBoosts = &renderBassBoostLanes<V>,
        .shape = &shapeLanes<V>,
        .oscillator = &renderOscillatorLanes<V>,
        .voiceChains = &lanetable::voiceChains<V>,
        .dcBlockersThenBassBoosts = &lanetable::dcBlockersThenBassBoosts<V>,
        .chorus = &renderChorusLanes<V>,
        .reverbCombs = &renderCombLanes<V>,
        .mixTail = lanetable::mixTailKernel<V>(),
        .channelInput = lanetable::channelInputKernel<V>(),
    };
}

}  // namespace synth
