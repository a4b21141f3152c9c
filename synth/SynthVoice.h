// SynthVoice: one of the engine's 64 voices. Three oscillators into a mono
// work buffer, two filters (single, serial or parallel), a distortion and a DC
// blocker, then mixed with an equal-power pan into the owning channel's stereo
// buffer. Envelope 1 is the amplitude: the voice ramps its gain towards it in
// a straight line over every control frame, and the voice ends when it is idle.
//
// The engine owns the voice's parameter floats and its ownership; the voice
// holds what it derives from them and its units.
#pragma once

#include <cstdint>

#include "synth/Patch.h"
#include "synth/units/DcBlocker.h"
#include "synth/units/Distortion.h"
#include "synth/units/Envelope.h"
#include "synth/units/Lfo.h"
#include "synth/units/Oscillator.h"
#include "synth/units/VoiceFilter.h"

namespace synth {

constexpr int32_t kVoiceOscillatorCount = 3;
constexpr int32_t kVoiceFilterCount = 2;
constexpr int32_t kVoiceEnvelopeCount = 2;
constexpr int32_t kVoiceLfoCount = 2;

// Filter routing (voice parameter 26, rounded); any other value is serial.
constexpr int32_t kFilterRoutingSingle = 0;
constexpr int32_t kFilterRoutingParallel = 2;

// Key sync (voice parameter 58, rounded): 0 none, 2 full restart, any other
// value restarts only the oscillator phases.
constexpr int32_t kKeySyncNone = 0;
constexpr int32_t kKeySyncFull = 2;

// A voice's units in signal order, written once: SynthVoice::render runs
// them for one voice, the engine's frame schedule (FrameSchedule.cpp) stage
// by stage for a batch of voices.
enum class VoiceStage { Oscillators, Filters, Distortion, DcBlocker, Amplitude };
constexpr VoiceStage kVoiceStages[] = {VoiceStage::Oscillators, VoiceStage::Filters,
                                       VoiceStage::Distortion, VoiceStage::DcBlocker,
                                       VoiceStage::Amplitude};

// Buffers the engine lends to a voice while it renders.
struct VoiceBuffers {
    float* voice;         // mono work buffer
    float* secondFilter;  // output of filter 2 in parallel routing
    const float* auxA;    // interleaved stereo aux busses, read by oscillators
    const float* auxB;
};

struct SynthVoice {
    // Parameters as given (by note-on).
    int32_t note = 0;
    float velocity = 0.0f;
    int32_t gate = 0;  // 1 while the key is held

    // Derived from the voice parameters every frame.
    float transpose = 0.0f;  // semitones
    int32_t filterRouting = 0;
    float leftGain = 0.0f;
    float rightGain = 0.0f;
    float filter1Gain = 0.0f;  // balance in parallel routing
    float filter2Gain = 0.0f;
    int32_t keySync = 0;

    // The parameters and note of the last applyParams. A unit whose block is
    // unchanged keeps what it derived then: every setParams is a function of
    // its block alone (the pitch also of note and transpose), so this spares
    // the control-rate work of unmodulated units.
    float appliedParams[kVoiceParamCount];
    int32_t appliedNote = 0;
    bool paramsApplied = false;  // false after the engine clears the voice

    // Running state.
    float amplitude = 0.0f;      // gain of the current sample
    float amplitudeStep = 0.0f;  // added after every sample, set once per frame

    // Units.
    Oscillator oscillators[kVoiceOscillatorCount];
    VoiceFilter filters[kVoiceFilterCount];
    Envelope envelopes[kVoiceEnvelopeCount];
    Lfo lfos[kVoiceLfoCount];
    Distortion distortion;
    DcBlocker dcBlocker;

    // Resets every unit as at engine start; the LFOs take the given seeds.
    // The DC blocker takes its pole from rates.
    void reset(uint32_t lfoSeed1, uint32_t lfoSeed2, const RateConstants& rates);
    // Derives the voice's members from its kVoiceParamCount modulated
    // parameters and hands the parameter groups to the units.
    void applyParams(const float* params, const RateConstants& rates);
    // Starts a note (velocity 0..127) on this voice, honouring key sync.
    void noteOn(int32_t newNote, int32_t newVelocity, const RateConstants& rates);
    // Control step of a frame: envelopes, LFOs and the amplitude ramp.
    void tick(float frameStep);
    // Renders n samples and adds them to the interleaved channel buffer: the
    // kVoiceStages, in order.
    void render(const VoiceBuffers& buffers, float* channelBuffer, int32_t n);

    // True when an oscillator reads an aux bus, so the voice must render at
    // its channel's turn, after the lower channels have sent.
    bool readsAuxBus() const;
    // Clears the voice buffer and renders the three oscillators into it, with
    // the lane kernels where they cover an oscillator's mode.
    // Only the first count oscillators when count is given.
    void renderOscillators(const VoiceBuffers& buffers, int32_t n,
                           const LaneKernels* lanes = nullptr,
                           int32_t count = kVoiceOscillatorCount);
    // Both filters by the routing, in place on the voice buffer.
    void renderFilters(const VoiceBuffers& buffers, int32_t n);
    // Parallel routing's sum of the two filter outputs, filter 1's from first
    // (which may be the voice buffer itself), into the voice buffer.
    void mixFilterOutputs(const float* first, const VoiceBuffers& buffers, int32_t n) const;
    // Ramps the amplitude over the voice buffer and adds it, panned, to the channel.
    void mixInto(const float* voice, float* channelBuffer, int32_t n);
    // The same for a buffer the ramp has already been applied to (the lane
    // kernels apply it; the amplitude has moved on there).
    void mixRampedInto(const float* ramped, float* channelBuffer, int32_t n) const;
};

}  // namespace synth
