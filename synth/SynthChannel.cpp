/*
 * Runs one channel's effect chain in place on its interleaved stereo buffer and then mixes the
 * result into the engine's busses. applyParams turns the channel's parameter block into gains and
 * an effect order, and hands each unit its own group; the block is cached so a repeated one costs
 * nothing. render walks kChannelStages and folds the input DC blocker, compressor and bass boost
 * into renderInputStages. That function uses a lane kernel when one exists, and otherwise a scalar
 * loop built for the current compressor and bass-boost settings. reset sets the DC blocker poles
 * and belongs before the first render.
 */
#include "synth/SynthChannel.h"

#include <cstring>

#include "synth/Patch.h"
#include "synth/lanes/ChannelInputLanes.h"
#include "synth/lanes/Lanes.h"
#include "synth/units/LaneScalar.h"
#include "synth/units/SynthMath.h"

namespace synth {

namespace {

// Headroom of the channel volume, the effect sends and the aux sends.
constexpr float kSendScale = 0.6f;

// count is in floats, so stereo callers pass 2 * n.
void addScaled(float* to, const float* from, float gain, int32_t count) {
    for (int32_t i = 0; i < count; ++i) to[i] += from[i] * gain;
}

// The scalar form of renderChannelInputLanes: the input DC blocker, the
// compressor (when on) and the bass boost (when enabled) frame by frame in one
// loop, their states in locals. Each is a recursion bound by its latency, and
// in one loop they overlap. Each unit does exactly what its own render does;
// the compressor's detector levels go nowhere, as nothing reads them.
template <bool kCompress, Detector kDetector, bool kBoost>
void renderInputStagesWith(const ChannelInput& in, int32_t n) {
    float* buffer = in.buffer;
    const LaneScalar pole{in.dcBlocker->coefs.pole};
    const LaneScalar offset{kDenormalOffset};
    // The unit states are copied into locals for the loop and written back after it; without the
    // write-back the next frame would start again from stale states.
    DcBlockerState<LaneScalar> dc = scalarRecord(in.dcBlocker->state);
    // The compressor is copied whole but only copied back when kCompress, so an unused
    // compressor's state stays as it was.
    Compressor compressor = *in.compressor;
    const ShelfCoefs<LaneScalar> shelf = scalarRecord(in.bassBoost->coefs);
    ShelfSide<LaneScalar> shelfLeft = scalarRecord(in.bassBoost->left);
    ShelfSide<LaneScalar> shelfRight = scalarRecord(in.bassBoost->right);
    for (int32_t i = 0; i < n; ++i) {
        float left = dc.left.step(LaneScalar{buffer[2 * i]}, pole, offset).v;
        float right = dc.right.step(LaneScalar{buffer[2 * i + 1]}, pole, offset).v;
        // DC blocker, then compressor, then boost per frame: the order the separate stages in
        // kChannelStages give.
        if constexpr (kCompress) {
            float levelLeft;
            float levelRight;
            compressor.detect<kDetector>(left, right, levelLeft, levelRight);
            float targetLeft;
            float targetRight;
            compressor.gainTargets<kDetector>(levelLeft, levelRight, targetLeft, targetRight);
            compressor.applyGain(left, right, targetLeft, targetRight);
        }
        if constexpr (kBoost) {
            left = shelfLeft.step(LaneScalar{left}, shelf, offset).v;
            right = shelfRight.step(LaneScalar{right}, shelf, offset).v;
        }
        buffer[2 * i] = left;
        buffer[2 * i + 1] = right;
    }
    in.dcBlocker->state = floatRecord(dc);
    if constexpr (kCompress) *in.compressor = compressor;
    if constexpr (kBoost) {
        in.bassBoost->left = floatRecord(shelfLeft);
        in.bassBoost->right = floatRecord(shelfRight);
    }
}

}  // namespace

void SynthChannel::renderInputStages(float* channelBuffer, int32_t n) {
    const ChannelInput input{.buffer = channelBuffer,
                             .dcBlocker = &inputDcBlocker,
                             .compressor = &compressor,
                             .bassBoost = &bassBoost};
    // The lane kernel covers all three stages itself; the scalar path below is used only when none
    // is installed.
    const LaneKernels* lanes = narrowLaneKernels();
    if (lanes != nullptr && lanes->channelInput != nullptr) {
        lanes->channelInput(input, n);
        return;
    }
    // The generic lambda receives a ChannelInputForm tag whose template arguments pick the
    // matching renderInputStagesWith instantiation.
    renderChannelInputForm(compressor, bassBoost,
                           [&]<bool kCompress, Detector kDetector, bool kBoost>(
                               ChannelInputForm<kCompress, kDetector, kBoost>) {
                               renderInputStagesWith<kCompress, kDetector, kBoost>(input, n);
                           });
}

void SynthChannel::reset(const RateConstants& rates) {
    distortion.reset();
    chorus.reset();
    compressor.reset();
    inputDcBlocker.reset();
    distortionDcBlocker.reset();
    // Set after the resets, so the pole from rates is the last write to it.
    inputDcBlocker.coefs.pole = rates.dcCoef;
    distortionDcBlocker.coefs.pole = rates.dcCoef;
}

void SynthChannel::applyParams(const float* params, const RateConstants& rates) {
    // The comparison is bitwise over the whole block. paramsApplied starts false, so the first
    // call after clearing always applies.
    if (paramsApplied && std::memcmp(appliedParams, params, sizeof(appliedParams)) == 0) return;
    std::memcpy(appliedParams, params, sizeof(appliedParams));
    paramsApplied = true;

    // With volume at kParamMax, volumeGain is 0.6. A reverb send at max then gives 0.6 × 0.6 =
    // 0.36, so the reverb and delay sends follow the volume while the aux sends do not.
    volumeGain = params[kChannelVolume] * kSendScale / kParamMax;
    reverbSend = params[kChannelReverbSend] * kSendScale / kParamMax * volumeGain;
    delaySend = params[kChannelDelaySend] * kSendScale / kParamMax * volumeGain;
    auxASend = params[kChannelAuxASend] * kSendScale / kParamMax;
    auxBSend = params[kChannelAuxBSend] * kSendScale / kParamMax;
    // Receives carry no kSendScale headroom: at kParamMax they add the bus at unity.
    auxAReceive = params[kChannelAuxAReceive] / kParamMax;
    auxBReceive = params[kChannelAuxBReceive] / kParamMax;
    // 0 runs distortion before chorus; any other rounded value runs the chorus first.
    effectOrder = roundToInt(params[kChannelEffectOrder]);

    distortion.setParams(params + kChannelDistortion, rates);
    chorus.setParams(params + kChannelChorus, rates);
    compressor.setParams(params + kChannelCompressor);
    bassBoost.setParams(params[kChannelBassBoost], rates);
}

void SynthChannel::render(float* channelBuffer, const ChannelBusses& busses, int32_t n) {
    // The input DC blocker, compressor and bass boost stages in one loop.
    for (ChannelStage stage : kChannelStages) {
        if (stage == ChannelStage::InputDcBlocker) {
            renderInputStages(channelBuffer, n);
        } else if (stage != ChannelStage::Compressor && stage != ChannelStage::BassBoost) {
            renderStage(stage, channelBuffer, busses, n);
        }
    }
}

void SynthChannel::renderStage(ChannelStage stage, float* channelBuffer,
                               const ChannelBusses& busses, int32_t n) {
    // The two chorus cases test opposite conditions, so the chorus runs exactly once per frame.
    const bool distortionFirst = effectOrder == kEffectOrderDistortionFirst;
    switch (stage) {
        case ChannelStage::ReceiveAux:
            receiveAux(channelBuffer, busses, n);
            break;
        case ChannelStage::InputDcBlocker:
            inputDcBlocker.renderStereo(channelBuffer, channelBuffer, n);
            break;
        case ChannelStage::Compressor:
            // The scratch bus holds two floats per frame for the detector.
            compressor.render(channelBuffer, n, busses.scratch);
            break;
        case ChannelStage::BassBoost:
            bassBoost.render(channelBuffer, n);
            break;
        case ChannelStage::ChorusBeforeDistortion:
            if (!distortionFirst) chorus.renderInPlace(channelBuffer, n);
            break;
        case ChannelStage::Distortion:
            distortion.renderStereo(channelBuffer, n);
            break;
        case ChannelStage::DistortionDcBlocker:
            distortionDcBlocker.renderStereo(channelBuffer, channelBuffer, n);
            break;
        case ChannelStage::ChorusAfterDistortion:
            if (distortionFirst) chorus.renderInPlace(channelBuffer, n);
            break;
        case ChannelStage::Send:
            send(channelBuffer, busses, n);
            break;
    }
}

void SynthChannel::receiveAux(float* channelBuffer, const ChannelBusses& busses, int32_t n) const {
    const int32_t values = 2 * n;
    // A zero receive skips the bus entirely rather than adding zeros.
    if (auxAReceive != 0.0f) addScaled(channelBuffer, busses.auxA, auxAReceive, values);
    if (auxBReceive != 0.0f) addScaled(channelBuffer, busses.auxB, auxBReceive, values);
}

void SynthChannel::send(const float* channelBuffer, const ChannelBusses& busses, int32_t n) const {
    const int32_t values = 2 * n;
    // The reverb and delay busses are mono: each frame adds (L + R) × send. A centred full-scale
    // signal therefore feeds twice the send gain.
    if (reverbSend != 0.0f) {
        for (int32_t i = 0; i < n; ++i) {
            busses.reverbSend[i] += (channelBuffer[2 * i] + channelBuffer[2 * i + 1]) * reverbSend;
        }
    }
    if (delaySend != 0.0f) {
        for (int32_t i = 0; i < n; ++i) {
            busses.delaySend[i] += (channelBuffer[2 * i] + channelBuffer[2 * i + 1]) * delaySend;
        }
    }
    if (auxASend != 0.0f) addScaled(busses.auxA, channelBuffer, auxASend, values);
    if (auxBSend != 0.0f) addScaled(busses.auxB, channelBuffer, auxBSend, values);
    // The main mix is added every time, even at volume 0.
    addScaled(busses.mainMix, channelBuffer, volumeGain, values);
}

}  // namespace synth
