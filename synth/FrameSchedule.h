// FrameSchedule: the one way a control frame of sound goes through the
// engine. Given the engine's state, it renders the sounding voices, then the
// channels - each mixing its voices, running its stages (kChannelStages) and
// sending to the aux, effect and main busses - then the global chain
// (GlobalChain.h). It decides which voices and channels run together, in
// which batches, and runs each stage a batch at a time, each unit through
// its lane kernels (lanes/) where it has them; the scalar path is the same
// schedule at width one, every batch of units through their scalar renders.
// Every voice and channel gets the bits of its scalar render.
//
// Holds each voice's buffers for the frame, so it is large; it lives inside
// the engine, which clears it with the rest of the instance.
#pragma once

#include <cstdint>

#include "synth/EngineSizes.h"
#include "synth/EngineState.h"
#include "synth/SynthChannel.h"
#include "synth/SynthVoice.h"

namespace synth {

struct LaneSet;

class FrameSchedule {
  public:
    // Renders frameLength samples of the state into its main mix: busses
    // cleared, voices, channels, global chain.
    void renderFrame(EngineState& state);

  private:
    // Renders every sounding voice that reads no aux bus up to its mix, all
    // voices at once. A voice depends on nothing another channel writes
    // except the aux busses, so this runs before the channels; they mix the
    // results in voice order.
    void renderVoices(EngineState& state, const LaneSet& lanes, int32_t n);
    // The sounding channels in batches. A channel sees earlier channels only
    // through the aux busses, which it reads at its start; so a batch ends
    // before each channel that reads one, and within a batch every stage of
    // the chain runs for all its channels (in lanes, one per channel side,
    // where the unit has a lane version) before the next. The sends follow
    // in channel order.
    void renderChannels(EngineState& state, const LaneSet& lanes, const bool* sounding,
                        const ChannelBusses& busses, int32_t n);
    // The voices of a channel batch that renderVoices left for later (those
    // reading an aux bus), once the channels before the batch have sent.
    void renderAuxVoices(EngineState& state, const LaneSet& lanes, const int32_t* channelBatch,
                         int32_t channelCount, int32_t n);
    // The given sounding voices up to their mix, their stages batched in lanes.
    void renderVoiceBatch(EngineState& state, const LaneSet& lanes, int32_t* batch, int32_t count,
                          int32_t n);
    // One of kVoiceStages for the voices in batch, as SynthVoice::render runs it.
    void renderVoiceStage(EngineState& state, const LaneSet& lanes, VoiceStage stage,
                          const int32_t* batch, int32_t count, int32_t n);
    void renderChannelBatch(EngineState& state, const LaneSet& lanes, const int32_t* batch,
                            int32_t count, const ChannelBusses& busses, int32_t n);
    // The channel's voices into its channel buffer, in index order, and the
    // speech voice on its channel.
    void mixChannelVoices(EngineState& state, int32_t channel, int32_t n);

    // Each voice's own voice buffer, second filter buffer and (parallel
    // routing) filter 1 buffer, filled for the frame before the channels mix them.
    // Cache-line aligned: the lane kernels load and store whole vectors of it.
    alignas(64) float laneWork[kVoiceCount][3][kMaxFrameLength];
    bool voiceRendered[kVoiceCount];  // the voice's buffer for this frame is ready in laneWork
    bool voiceRamped[kVoiceCount];    // ...with the amplitude ramp already applied
};

}  // namespace synth
