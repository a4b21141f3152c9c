#include "synth/units/ModDelay.h"

#include <algorithm>
#include <cmath>

#include "synth/units/LaneScalar.h"
#include "synth/units/RateConstants.h"
#include "synth/units/SynthMath.h"

namespace synth {

namespace {

constexpr float kCentre = 64.0f;
constexpr float kCentredScale = 1.0f / 64.0f;
constexpr float kParamScale = 1.0f / 128.0f;
// Samples kept free at the top of a line for the largest sweep.
constexpr uint32_t kSweepReserve = 1023;
constexpr float kMaxDepth = 1023.0f;
constexpr float kDelaySteps = 128.0f;
constexpr float kRateScale = 1973915.5f;     // phase units per sample at rate 128 (20.27 Hz)
constexpr float kHalfCycle = 2147483648.0f;  // 2^31

// The echo without a sweep (depth 0): every sample reads both sides at fixed
// distances, so runs of samples whose reads lie behind the run's writes are
// done as whole blocks - all reads, then all writes - which the compiler
// turns into vector code. Each value is computed exactly as renderSweptLanes does.
void renderSendFixed(ModDelay& md, const float* in, float* out, int32_t n) {
    constexpr int32_t kBlock = 64;
    const uint32_t mask = md.mask;
    const uint32_t size = mask + 1;
    // The interpolation weight of a zero sweep, as the swept read computes it.
    const float weight = 1.0f - phaseFraction(0);
    const float wet = md.wet;
    const float fb = md.feedback;
    uint32_t w = md.writeIndex;
    int32_t done = 0;
    while (done < n) {
        // Read starts (the right side reads one slot further back), and how
        // many samples fit before a line wraps or a read meets this run's writes.
        const uint32_t readLeft = (w - md.delayLeft) & mask;
        const uint32_t readRight = (w - md.delayRight - 1u) & mask;
        uint32_t run = static_cast<uint32_t>(std::min(n - done, kBlock));
        run = std::min(run, size - w);
        run = std::min(run, mask - readLeft);
        run = std::min(run, mask - readRight);
        // A sample reads a slot this run writes once it is a delay behind
        // the run's start (the right side one slot less).
        run = md.delayLeft == 0 ? 0 : std::min(run, md.delayLeft - 1u);
        run = std::min(run, md.delayRight);
        if (run == 0) {
            // Reads that overlap the writes go one sample at a time.
            md.writeIndex = w;
            renderSweptLanes<LaneScalar, true>(md, in + done, out + 2 * done, 1);
            w = md.writeIndex;
            ++done;
            continue;
        }
        float vL[kBlock];
        float vR[kBlock];
        const float* aL = md.leftLine + readLeft;
        const float* aR = md.rightLine + readRight;
        for (uint32_t i = 0; i < run; ++i) {
            vL[i] = aL[i] + weight * (aL[i + 1] - aL[i]);
            vR[i] = aR[i] + weight * (aR[i + 1] - aR[i]);
        }
        float* toLeft = md.leftLine + w;
        float* toRight = md.rightLine + w;
        const float* x = in + done;
        float* mix = out + 2 * done;
        for (uint32_t i = 0; i < run; ++i) {
            const float xi = x[i] + kDenormalOffset;
            toRight[i] = xi + fb * vR[i];
            toLeft[i] = xi + fb * vL[i];
            mix[2 * i] += wet * vL[i];
            mix[2 * i + 1] += wet * vR[i];
        }
        md.phase += md.rate * run;
        w = (w + run) & mask;
        done += static_cast<int32_t>(run);
    }
    md.writeIndex = w;
}

}  // namespace

void ModDelay::attachLines(float* left, float* right, uint32_t lineMask) {
    leftLine = left;
    rightLine = right;
    mask = lineMask;
}

void ModDelay::reset() {
    writeIndex = 0;
    phase = 0;
    std::fill(leftLine, leftLine + mask + 1, 0.0f);
    std::fill(rightLine, rightLine + mask + 1, 0.0f);
}

void ModDelay::setParams(const float* params, const RateConstants& rates) {
    wet = (params[0] - kCentre) * kCentredScale;
    dry = 1.0f - std::fabs(wet);
    feedback = (params[1] - kCentre) * kCentredScale;
    const float unit = static_cast<float>(mask - kSweepReserve) / kDelaySteps;
    delayLeft = roundToPhase(params[2] * unit);
    delayRight = roundToPhase(params[3] * unit);
    rate = roundToPhase(expCurve10(params[4] * kParamScale) * kRateScale * rates.rateScale);
    depth = roundToPhase(params[5] * kParamScale * kMaxDepth);
    // At most +-2^30 before doubling; 128 doubles to 2^31, half a cycle.
    offset = roundToPhase((params[6] - kCentre) * kParamScale * kHalfCycle) * 2u;
}

void ModDelay::renderInPlace(float* buffer, int32_t n) {
    if (wet == 0.0f) return;
    const LaneKernels* lanes = laneKernels();
    if (lanes != nullptr && lanes->chorus(*this, buffer, n)) return;
    renderChorusLanes<LaneScalar>(*this, buffer, n);
}

void ModDelay::renderSend(const float* send, float* mainMix, int32_t n) {
    if (wet == 0.0f) return;
    if (depth == 0) {
        renderSendFixed(*this, send, mainMix, n);
        return;
    }
    renderSweptLanes<LaneScalar, true>(*this, send, mainMix, n);
}

}  // namespace synth
