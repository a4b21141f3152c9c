// The lane kernels at AVX2 width (8 voices). This file alone is compiled with
// -mavx2 (and without -mfma, so no multiply-add is fused); the engine calls
// into it only when the processor reports AVX2. Everything it compiles is a
// lane kernel instantiated for LaneVector8, so no code shared with the rest
// of the program is built here with AVX2 instructions. The mix tail works on
// one stereo pair, which wider lanes would not speed up, so its entry is the
// SSE2 kernel, compiled in LanesSse2.cpp.
#include "synth/units/Lanes.h"

#if defined(__AVX2__)

#include "synth/units/BassBoost.h"
#include "synth/units/DcBlocker.h"
#include "synth/units/Distortion.h"
#include "synth/units/LaneVector8.h"
#include "synth/units/ModDelay.h"
#include "synth/units/Oscillator.h"
#include "synth/units/RateConstants.h"
#include "synth/units/Reverb.h"
#include "synth/units/VoiceChainLanes.h"
#include "synth/units/VoiceFilter.h"

namespace synth {

namespace {

void voiceChains8(const VoiceChainLane* chain, int32_t lanes, int32_t n) {
    renderVoiceChainLanes<LaneVector8>(chain, lanes, n, rateConstants().dcCoef);
}

void dcBlockers8(DcBlocker* const* blockers, float* const* buffers, int32_t lanes, int32_t n) {
    renderDcBlockerLanes<LaneVector8>(blockers, buffers, lanes, n, rateConstants().dcCoef);
}

void stereoDcBlockers8(DcBlocker* const* blockers, float* const* buffers, int32_t channels,
                       int32_t n) {
    renderDcBlockerStereoLanes<LaneVector8>(blockers, buffers, channels, n, rateConstants().dcCoef);
}

void dcBlockersThenBassBoosts8(DcBlocker* const* blockers, BassBoost* const* boosts,
                               float* const* buffers, int32_t channels, int32_t n) {
    renderDcThenBassLanes<LaneVector8>(blockers, boosts, buffers, channels, n,
                                       rateConstants().dcCoef);
}

constexpr LaneKernels kKernels{
    .width = LaneVector8::kWidth,
    .filters = &renderFilterLanes<LaneVector8>,
    .mixedFilters = &renderMixedFilterLanes<LaneVector8>,
    .dcBlockers = &dcBlockers8,
    .stereoDcBlockers = &stereoDcBlockers8,
    .bassBoosts = &renderBassBoostLanes<LaneVector8>,
    .shape = &shapeLanes<LaneVector8>,
    .oscillator = &renderOscillatorLanes<LaneVector8>,
    .voiceChains = &voiceChains8,
    .dcBlockersThenBassBoosts = &dcBlockersThenBassBoosts8,
    .chorus = &renderChorusLanes<LaneVector8>,
    .reverbCombs = &renderCombLanes<LaneVector8>,
    .mixTail = &renderMixTailSse2,
};

}  // namespace

const LaneKernels* avx2LaneKernels() {
    return &kKernels;
}

}  // namespace synth

#else

namespace synth {

const LaneKernels* avx2LaneKernels() {
    return nullptr;
}

}  // namespace synth

#endif
