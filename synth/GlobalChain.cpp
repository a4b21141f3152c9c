// The engine's global chain: reverb, echo, DC blocker, low and high cut,
// compressor. After the reverb's combs and all-passes and the echo, each stage
// is a recursion from one sample to the next, so run one after another over a
// block they wait on their own latency; run side by side in one loop over the
// samples, each stage works on sample i while the one before it is already at
// sample i + 1. Every stage does exactly what it does alone, so the bits are
// the same either way. The lane paths run the same loop with the two sides in
// two lanes of one vector (MixTailLanes.h); the scalar loop here stays the
// reference.
#include <algorithm>
#include <cstdint>

#include "synth/GlobalChain.h"
#include "synth/lanes/Lanes.h"
#include "synth/lanes/MixTailLanes.h"
#include "synth/units/Compressor.h"
#include "synth/units/DcBlocker.h"
#include "synth/units/LaneScalar.h"
#include "synth/units/Reverb.h"
#include "synth/units/ToneCut.h"

namespace synth {

namespace {

// One of the tail's forms (MixTailForm).
template <bool kCompressor, Detector kDetector, bool kHighCut>
bool renderTail(EngineState& e, int32_t n) {
    float* mix = e.mainMix;
    const Reverb& reverb = e.reverb;
    float reverbLeft = e.reverb.left.lowCutState;
    float reverbRight = e.reverb.right.lowCutState;
    bool tiny = false;
    const LaneScalar r{e.globalDcBlocker.coefs.pole};
    const LaneScalar offset{kDenormalOffset};
    DcBlockerState<LaneScalar> dc = scalarRecord(e.globalDcBlocker.state);
    Compressor compressor = e.globalCompressor;
    const ToneCutCoefs<LaneScalar> cutCoefs = scalarRecord(e.toneCut.coefs);
    ToneCutSide<LaneScalar> cutLeft = scalarRecord(e.toneCut.left);
    ToneCutSide<LaneScalar> cutRight = scalarRecord(e.toneCut.right);
    // Five stages, each a recursion of its own, skewed so stage k works on
    // sample i - k: the reverb's high-pass (with the reverb and then the echo
    // added to the mix), DC blocker, cuts, level detector and gain target, gain.
    struct Frame {
        float left = 0.0f;
        float right = 0.0f;
    };
    Frame mixed;     // the mix with reverb and echo, for the DC blocker
    Frame blocked;   // DC blocker's output, for the cuts
    Frame cut;       // the cuts' output, for the detector
    Frame detected;  // the detector's input, for the gain stage
    Frame targets;   // the gains the detector's levels ask for
    constexpr int32_t kStages = 5;
    for (int32_t i = 0; i < n + kStages - 1; ++i) {
        if (kCompressor && i >= 4) {
            float left = detected.left;
            float right = detected.right;
            compressor.applyGain(left, right, targets.left, targets.right);
            mix[2 * (i - 4)] = left;
            mix[2 * (i - 4) + 1] = right;
        }
        if (kCompressor && i >= 3 && i < n + 3) {
            detected = cut;
            float levelLeft;
            float levelRight;
            compressor.detect<kDetector>(cut.left, cut.right, levelLeft, levelRight);
            compressor.gainTargets<kDetector>(levelLeft, levelRight, targets.left, targets.right);
        }
        if (i >= 2 && i < n + 2) {
            cut.left =
                cutLeft.step<kHighCut>(LaneScalar{blocked.left}, cutCoefs.low, cutCoefs.high).v;
            cut.right =
                cutRight.step<kHighCut>(LaneScalar{blocked.right}, cutCoefs.low, cutCoefs.high).v;
            if constexpr (!kCompressor) {
                mix[2 * (i - 2)] = cut.left;
                mix[2 * (i - 2) + 1] = cut.right;
            }
        }
        if (i >= 1 && i < n + 1) {
            blocked.left = dc.left.step(LaneScalar{mixed.left}, r, offset).v;
            blocked.right = dc.right.step(LaneScalar{mixed.right}, r, offset).v;
        }
        if (i < n) {
            float wetLeft;
            float wetRight;
            tiny |= reverb.highPassStep(e.reverbOut[0][i], reverbLeft, wetLeft);
            tiny |= reverb.highPassStep(e.reverbOut[1][i], reverbRight, wetRight);
            mixed.left = (mix[2 * i] + wetLeft) + e.echoOut[2 * i];
            mixed.right = (mix[2 * i + 1] + wetRight) + e.echoOut[2 * i + 1];
        }
    }
    e.globalDcBlocker.state = floatRecord(dc);
    e.globalCompressor = compressor;
    e.toneCut.left = floatRecord(cutLeft);
    e.toneCut.right = floatRecord(cutRight);
    e.reverb.left.lowCutState = reverbLeft;
    e.reverb.right.lowCutState = reverbRight;
    return tiny;
}

}  // namespace

void renderGlobalChain(EngineState& e, int32_t n) {
    const bool tiny = e.reverb.renderDiffusion(e.reverbBus, e.reverbOut[0], e.reverbOut[1], n);
    // The echo's wet signal alone: added to -0 every value stays exactly what
    // the echo adds, and a silent echo leaves -0, which changes no sum.
    std::fill(e.echoOut, e.echoOut + 2 * n, -0.0f);
    e.globalDelay.renderSend(e.delayBus, e.echoOut, n);
    const bool tinyHighPass = renderMixTail(e, n);
    e.reverb.endBlock(tiny || tinyHighPass);
}

bool renderMixTail(EngineState& e, int32_t n) {
    const LaneKernels* lanes = narrowLaneKernels();
    if (lanes == nullptr || lanes->mixTail == nullptr) {
        return renderMixTailForm(e.globalCompressor, e.toneCut,
                                 [&]<bool kCompressor, Detector kDetector, bool kHighCut>(
                                     MixTailForm<kCompressor, kDetector, kHighCut>) {
                                     return renderTail<kCompressor, kDetector, kHighCut>(e, n);
                                 });
    }
    MixTail tail{.mix = e.mainMix,
                 .reverbLeft = e.reverbOut[0],
                 .reverbRight = e.reverbOut[1],
                 .echo = e.echoOut,
                 .reverb = &e.reverb,
                 .dcBlocker = &e.globalDcBlocker,
                 .compressor = &e.globalCompressor,
                 .toneCut = &e.toneCut};
    return lanes->mixTail(tail, n);
}

}  // namespace synth
