// LaneScheduler: the engine's lane path for one control frame. It decides
// which voices and channels run in lanes, in which batches, and runs their
// stages (kVoiceStages, kChannelStages) a batch at a time, each unit with its
// lane version where it has one; every voice and channel gets the bits of
// its scalar render. The engine keeps the events and the frame: it calls
// renderVoices before the channels and renderChannels for them, and asks
// mixReadyVoice when it mixes a voice itself.
//
// Holds each voice's buffers for the frame, so it is large; it lives inside
// the engine, which clears it with the rest of the instance.
#pragma once

#include <cstdint>

#include "synth/EngineSizes.h"
#include "synth/SynthChannel.h"
#include "synth/SynthVoice.h"

namespace synth {

struct SynthEngine;
struct LaneSet;

class LaneScheduler {
  public:
    // Renders every sounding voice that reads no aux bus up to its mix, all
    // voices at once, the filters and DC blockers in lanes. A voice depends
    // on nothing another channel writes except the aux busses, so this runs
    // before the channels; they mix the results in voice order. On the scalar
    // path it only marks every voice as not rendered.
    void renderVoices(SynthEngine& engine, int32_t n);
    // The sounding channels in batches. A channel sees earlier channels only
    // through the aux busses, which it reads at its start; so a batch ends
    // before each channel that reads one, and within a batch every stage of
    // the chain runs for all its channels (in lanes, one per channel side,
    // where the unit has a lane version) before the next. The sends follow
    // in channel order, as on the scalar path. Only on a lane path.
    void renderChannels(SynthEngine& engine, const bool* sounding, const VoiceBuffers& voiceBuffers,
                        const ChannelBusses& busses, int32_t n);
    // Mixes voice v into the channel buffer when its buffer for this frame is
    // ready here; false when the voice must render on its own.
    bool mixReadyVoice(int32_t v, SynthVoice& voice, float* channelBuffer, int32_t n) const;

  private:
    // The voices of a channel batch that renderVoices left for later (those
    // reading an aux bus), once the channels before the batch have sent.
    void renderAuxVoices(SynthEngine& engine, const int32_t* channelBatch, int32_t channelCount,
                         int32_t n);
    // The given sounding voices up to their mix, their stages batched in lanes.
    void renderVoiceBatch(SynthEngine& engine, int32_t* batch, int32_t count, int32_t n);
    // One of kVoiceStages for the voices in batch, as SynthVoice::render runs it.
    void renderVoiceStage(SynthEngine& engine, const LaneSet& lanes, VoiceStage stage,
                          const int32_t* batch, int32_t count, int32_t n);
    void renderChannelBatch(SynthEngine& engine, const int32_t* batch, int32_t count,
                            const VoiceBuffers& voiceBuffers, const ChannelBusses& busses,
                            int32_t n);

    // Each voice's own voice buffer, second filter buffer and (parallel
    // routing) filter 1 buffer, filled for the frame before the channels mix them.
    float laneWork[kVoiceCount][3][kMaxFrameLength];
    bool voiceInLanes[kVoiceCount];  // the voice's buffer for this frame is ready in laneWork
    bool voiceRamped[kVoiceCount];   // ...with the amplitude ramp already applied
};

}  // namespace synth
