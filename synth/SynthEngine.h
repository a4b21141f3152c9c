// SynthEngine: the soundtrack's software synthesizer. 64 voices shared by 16
// channels, an effect chain per channel, global reverb, echo, DC blocker, low
// and high cut and compressor on the sum, and a speech voice on channel 16
// (index 15). Every sound comes from a borrowed patch map and a global
// parameter block (see Patch.h); the engine has no presets of its own.
//
// Use: init with the patch map and the sample rate, setGlobals, optionally
// setSpeechTexts; then alternate processEvents (MIDI-style channel messages,
// ended by 0xFD) and render (float stereo). Nothing allocates after init; the
// instance holds every voice, bus, delay line and work buffer, so it is large
// (a few megabytes): keep it in static or heap storage, never on a stack.
//
// The engine works in control frames of RateConstants::frameLength samples
// (128 at 44100 Hz): parameters, modulation, envelopes and LFOs advance once
// per frame, and render hands out each frame's mix piece by piece, so the
// output does not depend on how the caller splits its render calls.
//
// The engine keeps the events and the frames' control work (parameters,
// modulation, envelopes); each frame's sound goes one way through its frame
// schedule (FrameSchedule.h), which runs the per-voice work (oscillators,
// filters, distortion, DC blockers) for 4 or 8 voices at once in SIMD lanes
// where the processor allows (see lanes/Lanes.h), and the channels' DC
// blockers and bass boosts for 2 or 4 channels at once, with exactly the
// scalar path's results; the scalar path, the same schedule at width one,
// stays the reference (TARSK_SYNTH_LANES=scalar).
//
// Not thread-safe: processEvents and render must not run at the same time.
#pragma once

#include <cstdint>

#include "synth/EngineState.h"
#include "synth/FrameSchedule.h"
#include "synth/Patch.h"

namespace synth {

class SynthEngine {
  public:
    // Clears the whole instance and sets it up for a patch map of the given
    // size and a sample rate. Global effects stay off, and the output silent,
    // until setGlobals.
    void init(const uint8_t* patchMapBytes, uint32_t patchMapSize, int32_t newSampleRate);
    // Reads kGlobalParamCount bytes: reverb, echo, low and high cut, compressor.
    void setGlobals(const uint8_t* globals);
    // Copies kSpeechTextCount text pointers for the speech voice.
    void setSpeechTexts(const char* const* texts);
    // A new bank under a playing engine: its patch map (voices and channels
    // take it at their next note or control step) and its speech texts, the
    // text being spoken going on where it is when the new bank holds it too.
    void changeBank(const uint8_t* patchMapBytes, uint32_t patchMapSize, const char* const* texts);
    // Applies an event block up to and including its 0xFD end marker.
    void processEvents(const uint8_t* events);
    // Renders count stereo samples: interleaved into out when right is null,
    // otherwise left into out and right into right; added to the buffers when
    // add is non-zero, else written. A count of 0 or less does nothing.
    void render(float* out, int32_t count, float* right, int32_t add);

    // The engine's state, read-only: for tests, benchmarks and tools that
    // look inside (voice owners, parameters, unit states).
    const EngineState& inspect() const { return state_; }

  private:
    // Event handlers (channel 0..15, data bytes 0..127).
    void noteOn(int32_t channel, int32_t note, int32_t velocity);
    void noteOff(int32_t channel, int32_t note);
    void controller(int32_t channel, int32_t number, int32_t value);
    void programChange(int32_t channel, int32_t program);

    // Voice and channel housekeeping.
    Patch channelPatch(int32_t channel) const;
    int32_t allocateVoice(int32_t channel, int32_t limit) const;
    void resetVoice(int32_t voice);
    void updateVoiceParams(int32_t voice);
    void updateChannelParams(int32_t channel);

    // A frame's control step (parameters, modulation, envelopes, LFOs), then
    // its sound through the schedule.
    void startFrame();

    EngineState state_;
    FrameSchedule schedule_;
};

}  // namespace synth
