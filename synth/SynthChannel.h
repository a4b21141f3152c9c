// SynthChannel: the effect chain of one of the 16 channels. It takes the sum
// of the channel's voices (an interleaved stereo buffer), adds what it
// receives from the aux busses, runs DC blocker, compressor, bass boost,
// distortion and chorus, and sends the result to the reverb, the global delay,
// the aux busses and the main mix.
#pragma once

#include <cstdint>

#include "synth/Patch.h"
#include "synth/units/BassBoost.h"
#include "synth/units/Compressor.h"
#include "synth/units/DcBlocker.h"
#include "synth/units/Distortion.h"
#include "synth/units/ModDelay.h"

namespace synth {

// Effect order (channel parameter 7, rounded): 0 runs distortion before chorus.
constexpr int32_t kEffectOrderDistortionFirst = 0;

// A channel's chain in order, written once: SynthChannel::render runs it for
// one channel, the frame schedule (FrameSchedule.cpp) stage by stage
// for a batch of channels. The chorus has two places; the effect order picks
// the one where a channel runs it.
enum class ChannelStage {
    ReceiveAux,
    InputDcBlocker,
    Compressor,
    BassBoost,
    ChorusBeforeDistortion,
    Distortion,
    DistortionDcBlocker,
    ChorusAfterDistortion,
    Send
};
constexpr ChannelStage kChannelStages[] = {ChannelStage::ReceiveAux,
                                           ChannelStage::InputDcBlocker,
                                           ChannelStage::Compressor,
                                           ChannelStage::BassBoost,
                                           ChannelStage::ChorusBeforeDistortion,
                                           ChannelStage::Distortion,
                                           ChannelStage::DistortionDcBlocker,
                                           ChannelStage::ChorusAfterDistortion,
                                           ChannelStage::Send};

// Busses the engine lends to a channel while it renders.
struct ChannelBusses {
    float* mainMix;     // interleaved stereo
    float* reverbSend;  // mono
    float* delaySend;   // mono
    float* auxA;        // interleaved stereo, read and written
    float* auxB;
    float* scratch;  // two floats per frame for the compressor's detector
};

struct SynthChannel {
    // Derived from the channel parameters every frame.
    float volumeGain = 0.0f;
    float reverbSend = 0.0f;
    float delaySend = 0.0f;
    float auxASend = 0.0f;
    float auxBSend = 0.0f;
    float auxAReceive = 0.0f;
    float auxBReceive = 0.0f;
    int32_t effectOrder = 0;

    // The parameters of the last applyParams: the same block again changes
    // nothing (every derived value is a function of the block), so it is skipped.
    float appliedParams[kChannelParamCount];
    bool paramsApplied = false;  // false after the engine clears the channel

    // Units, in chain order.
    DcBlocker inputDcBlocker;
    BassBoost bassBoost;
    Distortion distortion;
    DcBlocker distortionDcBlocker;
    ModDelay chorus;
    Compressor compressor;

    // Resets the units as at engine start; the chorus and compressor lines
    // must be attached. The DC blockers take their pole from rates.
    void reset(const RateConstants& rates);
    // Derives the channel's members from its kChannelParamCount modulated
    // parameters and hands the parameter groups to the units.
    void applyParams(const float* params, const RateConstants& rates);
    // Runs the chain in place on n frames of the channel buffer and sends the
    // result: the kChannelStages, in order.
    void render(float* channelBuffer, const ChannelBusses& busses, int32_t n);
    // The InputDcBlocker, Compressor and BassBoost stages together, frame by
    // frame, as the three stages one after another would run them.
    void renderInputStages(float* channelBuffer, int32_t n);
    // One of kChannelStages on n frames of the channel buffer.
    void renderStage(ChannelStage stage, float* channelBuffer, const ChannelBusses& busses,
                     int32_t n);

    // True when the channel adds an aux bus to its input.
    bool receivesAux() const { return auxAReceive != 0.0f || auxBReceive != 0.0f; }
    // True when the compressor runs.
    bool compresses() const { return (compressor.modeWord & kCompressorModeOff) == 0; }
    // True when the bass boost sounds and no compressor runs before it, so
    // the lane path may run it together with the input DC blocker.
    bool bassBoostFollowsDcBlocker() const { return bassBoost.enabled && !compresses(); }
    void receiveAux(float* channelBuffer, const ChannelBusses& busses, int32_t n) const;
    void send(const float* channelBuffer, const ChannelBusses& busses, int32_t n) const;
};

}  // namespace synth
