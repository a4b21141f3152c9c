// The engine's global chain after the reverb and the echo: DC blocker, low
// and high cut, compressor. Each stage is a recursion from one sample to the
// next, so run one after another over a block they wait on their own
// latency; run side by side in one loop over the samples, each stage works on
// sample i while the one before it is already at sample i + 1. Every stage
// does exactly what it does alone, so the bits are the same either way.
#include <cstdint>

#include "synth/SynthEngine.h"
#include "synth/units/Compressor.h"
#include "synth/units/DcBlocker.h"
#include "synth/units/RateConstants.h"

namespace synth {

namespace {

// kCompressor: the compressor is on, with detector kDetector. kHighCut: the
// high cut runs (at exactly 1.0 it would pass the signal unchanged, so it is
// skipped and its state stands still).
template <bool kCompressor, Detector kDetector, bool kHighCut>
void renderTail(SynthEngine& e, int32_t n) {
    float* mix = e.mainMix;
    const float r = rateConstants().dcCoef;
    DcBlocker dc = e.globalDcBlocker;
    Compressor compressor = e.globalCompressor;
    const float low = e.lowCutCoef;
    const float high = e.highCutCoef;
    float lowL = e.lowCutLeft;
    float lowR = e.lowCutRight;
    float highL = e.highCutLeft;
    float highR = e.highCutRight;
    // Four stages, each a recursion of its own, skewed so stage k works on
    // sample i - k: DC blocker, cuts, level detector and gain target, gain.
    struct Frame {
        float left = 0.0f;
        float right = 0.0f;
    };
    Frame blocked;   // DC blocker's output, for the cuts
    Frame cut;       // the cuts' output, for the detector
    Frame detected;  // the detector's input, for the gain stage
    Frame targets;   // the gains the detector's levels ask for
    constexpr int32_t kStages = 4;
    for (int32_t i = 0; i < n + kStages - 1; ++i) {
        if (kCompressor && i >= 3) {
            float left = detected.left;
            float right = detected.right;
            compressor.applyGain(left, right, targets.left, targets.right);
            mix[2 * (i - 3)] = left;
            mix[2 * (i - 3) + 1] = right;
        }
        if (kCompressor && i >= 2 && i < n + 2) {
            detected = cut;
            float levelLeft;
            float levelRight;
            compressor.detect<kDetector>(cut.left, cut.right, levelLeft, levelRight);
            targets.left = compressor.gainTarget(levelLeft);
            targets.right =
                Compressor::linked(kDetector) ? targets.left : compressor.gainTarget(levelRight);
        }
        if (i >= 1 && i < n + 1) {
            const float yL = blocked.left - lowL;
            const float yR = blocked.right - lowR;
            lowL += yL * low;
            lowR += yR * low;
            if constexpr (kHighCut) {
                highL += (yL - highL) * high;
                highR += (yR - highR) * high;
                cut = {highL, highR};
            } else {
                cut = {yL, yR};
            }
            if constexpr (!kCompressor) {
                mix[2 * (i - 1)] = cut.left;
                mix[2 * (i - 1) + 1] = cut.right;
            }
        }
        if (i < n) {
            blocked.left = blockDc(mix[2 * i], r, dc.xPrevLeft, dc.yPrevLeft);
            blocked.right = blockDc(mix[2 * i + 1], r, dc.xPrevRight, dc.yPrevRight);
        }
    }
    e.globalDcBlocker = dc;
    e.globalCompressor = compressor;
    e.lowCutLeft = lowL;
    e.lowCutRight = lowR;
    e.highCutLeft = highL;
    e.highCutRight = highR;
}

template <bool kHighCut>
void renderTailWithCut(SynthEngine& e, int32_t n) {
    const Compressor& c = e.globalCompressor;
    if (c.modeWord & kCompressorModeOff) {
        renderTail<false, Detector::LinkedPeak, kHighCut>(e, n);
        return;
    }
    switch (c.detector()) {
        case Detector::LinkedPeak:
            renderTail<true, Detector::LinkedPeak, kHighCut>(e, n);
            break;
        case Detector::LinkedRms:
            renderTail<true, Detector::LinkedRms, kHighCut>(e, n);
            break;
        case Detector::StereoPeak:
            renderTail<true, Detector::StereoPeak, kHighCut>(e, n);
            break;
        case Detector::StereoRms:
            renderTail<true, Detector::StereoRms, kHighCut>(e, n);
            break;
    }
}

}  // namespace

void SynthEngine::renderGlobalChain(int32_t n) {
    reverb.render(reverbBus, mainMix, n);
    globalDelay.renderSend(delayBus, mainMix, n);
    renderMixTail(n);
}

void SynthEngine::renderMixTail(int32_t n) {
    if (highCutCoef != 1.0f) {
        renderTailWithCut<true>(*this, n);
    } else {
        renderTailWithCut<false>(*this, n);
    }
}

}  // namespace synth
