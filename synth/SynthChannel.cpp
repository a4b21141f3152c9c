#include "synth/SynthChannel.h"

#include <cstring>

#include "synth/Patch.h"
#include "synth/units/SynthMath.h"

namespace synth {

namespace {

// Headroom of the channel volume, the effect sends and the aux sends.
constexpr float kSendScale = 0.6f;

void addScaled(float* to, const float* from, float gain, int32_t count) {
    for (int32_t i = 0; i < count; ++i) to[i] += from[i] * gain;
}

}  // namespace

void SynthChannel::reset(const RateConstants& rates) {
    distortion.reset();
    chorus.reset();
    compressor.reset();
    inputDcBlocker.reset();
    distortionDcBlocker.reset();
    inputDcBlocker.coefs.pole = rates.dcCoef;
    distortionDcBlocker.coefs.pole = rates.dcCoef;
}

void SynthChannel::applyParams(const float* params, const RateConstants& rates) {
    if (paramsApplied && std::memcmp(appliedParams, params, sizeof(appliedParams)) == 0) return;
    std::memcpy(appliedParams, params, sizeof(appliedParams));
    paramsApplied = true;

    volumeGain = params[kChannelVolume] * kSendScale / kParamMax;
    reverbSend = params[kChannelReverbSend] * kSendScale / kParamMax * volumeGain;
    delaySend = params[kChannelDelaySend] * kSendScale / kParamMax * volumeGain;
    auxASend = params[kChannelAuxASend] * kSendScale / kParamMax;
    auxBSend = params[kChannelAuxBSend] * kSendScale / kParamMax;
    auxAReceive = params[kChannelAuxAReceive] / kParamMax;
    auxBReceive = params[kChannelAuxBReceive] / kParamMax;
    effectOrder = roundToInt(params[kChannelEffectOrder]);

    distortion.setParams(params + kChannelDistortion, rates);
    chorus.setParams(params + kChannelChorus, rates);
    compressor.setParams(params + kChannelCompressor);
    bassBoost.setParams(params[kChannelBassBoost], rates);
}

void SynthChannel::render(float* channelBuffer, const ChannelBusses& busses, int32_t n) {
    for (ChannelStage stage : kChannelStages) renderStage(stage, channelBuffer, busses, n);
}

void SynthChannel::renderStage(ChannelStage stage, float* channelBuffer,
                               const ChannelBusses& busses, int32_t n) {
    const bool distortionFirst = effectOrder == kEffectOrderDistortionFirst;
    switch (stage) {
        case ChannelStage::ReceiveAux:
            receiveAux(channelBuffer, busses, n);
            break;
        case ChannelStage::InputDcBlocker:
            inputDcBlocker.renderStereo(channelBuffer, channelBuffer, n);
            break;
        case ChannelStage::Compressor:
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
    if (auxAReceive != 0.0f) addScaled(channelBuffer, busses.auxA, auxAReceive, values);
    if (auxBReceive != 0.0f) addScaled(channelBuffer, busses.auxB, auxBReceive, values);
}

void SynthChannel::send(const float* channelBuffer, const ChannelBusses& busses, int32_t n) const {
    const int32_t values = 2 * n;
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
    addScaled(busses.mainMix, channelBuffer, volumeGain, values);
}

}  // namespace synth
