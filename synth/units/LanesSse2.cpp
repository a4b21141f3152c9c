// The lane kernels at SSE2 width (4 voices), part of the x86-64 baseline.
#include "synth/units/Lanes.h"

#if defined(__SSE2__)

#include "synth/units/BassBoost.h"
#include "synth/units/DcBlocker.h"
#include "synth/units/Distortion.h"
#include "synth/units/LaneVector4.h"
#include "synth/units/MixTailLanes.h"
#include "synth/units/ModDelay.h"
#include "synth/units/Oscillator.h"
#include "synth/units/RateConstants.h"
#include "synth/units/Reverb.h"
#include "synth/units/VoiceChainLanes.h"
#include "synth/units/VoiceFilter.h"

namespace synth {

namespace {

// Adapts the voice-chain template to the table's signature by passing in the DC-blocker
// coefficient from the shared rate constants. The next three wrappers follow the same pattern.
void voiceChains4(const VoiceChainLane* chain, int32_t lanes, int32_t n) {
    renderVoiceChainLanes<LaneVector4>(chain, lanes, n, rateConstants().dcCoef);
}

// Mono DC blockers, one per buffer, run across lanes at width 4.
void dcBlockers4(DcBlocker* const* blockers, float* const* buffers, int32_t lanes, int32_t n) {
    renderDcBlockerLanes<LaneVector4>(blockers, buffers, lanes, n, rateConstants().dcCoef);
}

void stereoDcBlockers4(DcBlocker* const* blockers, float* const* buffers, int32_t channels,
                       int32_t n) {
    // The stereo form takes a channel count in place of a lane count.
    renderDcBlockerStereoLanes<LaneVector4>(blockers, buffers, channels, n, rateConstants().dcCoef);
}

void dcBlockersThenBassBoosts4(DcBlocker* const* blockers, BassBoost* const* boosts,
                               float* const* buffers, int32_t channels, int32_t n) {
    // One pass that runs the DC blocker and then the bass boost, sharing the single coefficient.
    renderDcThenBassLanes<LaneVector4>(blockers, boosts, buffers, channels, n,
                                       rateConstants().dcCoef);
}

// The width-4 entry points. Kernels that need no rate constant point straight at the template
// instance; the rest point at the wrappers above.
constexpr LaneKernels kKernels{
    .width = LaneVector4::kWidth,
    .filters = &renderFilterLanes<LaneVector4>,
    .mixedFilters = &renderMixedFilterLanes<LaneVector4>,
    .dcBlockers = &dcBlockers4,
    .stereoDcBlockers = &stereoDcBlockers4,
    .bassBoosts = &renderBassBoostLanes<LaneVector4>,
    .shape = &shapeLanes<LaneVector4>,
    .oscillator = &renderOscillatorLanes<LaneVector4>,
    .voiceChains = &voiceChains4,
    .dcBlockersThenBassBoosts = &dcBlockersThenBassBoosts4,
    .chorus = &renderChorusLanes<LaneVector4>,
    .reverbCombs = &renderCombLanes<LaneVector4>,
    .mixTail = &renderMixTailSse2,
};

}  // namespace

bool renderMixTailSse2(MixTail& tail, int32_t n) {
    // The bool result comes through unchanged from renderMixTailLanes.
    return renderMixTailLanes<LaneVector4>(tail, n, rateConstants().dcCoef);
}

const LaneKernels* sse2LaneKernels() {
    // Returns the address of one constant table, so every call yields the same pointer.
    return &kKernels;
}

}  // namespace synth

#else

namespace synth {

const LaneKernels* sse2LaneKernels() {
    // When built without SSE2, the same entry point returns null, which a caller must check before
    // using the table.
    return nullptr;
}

}  // namespace synth

#endif
