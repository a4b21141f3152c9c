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
// The per-voice work (oscillators, filters, distortion, DC blockers) runs for
// 4 or 8 voices at once in SIMD lanes where the processor allows (see
// lanes/Lanes.h), and the channels' DC blockers and bass boosts for 2 or 4
// channels at once, with exactly the scalar path's results; the scalar path
// stays the reference (TARSK_SYNTH_LANES=scalar).
//
// Not thread-safe: processEvents and render must not run at the same time.
#pragma once

#include <cstdint>

#include "synth/EngineSizes.h"
#include "synth/ModMatrix.h"
#include "synth/Patch.h"
#include "synth/SpeechVoice.h"
#include "synth/SynthChannel.h"
#include "synth/SynthVoice.h"
#include "synth/lanes/LaneScheduler.h"
#include "synth/lanes/Lanes.h"
#include "synth/units/Compressor.h"
#include "synth/units/DcBlocker.h"
#include "synth/units/ModDelay.h"
#include "synth/units/RateConstants.h"
#include "synth/units/Reverb.h"

namespace synth {

constexpr int32_t kSpeechChannel = 15;
constexpr int32_t kControllerCount = 7;
constexpr int32_t kNoChannel = -1;  // owner of a free voice

constexpr int32_t kGlobalDelayLength = kEchoLineMask + 1;
constexpr int32_t kChorusLength = kChorusLineMask + 1;

struct SynthEngine {
    // Set-up.
    PatchMap patchMap;           // borrowed from the song image
    uint32_t runningStatus = 0;  // last status byte; 0 after init
    uint32_t noteCounter = 0;    // source of the voice stamps
    int32_t sampleRate = 0;
    RateConstants rates;      // this engine's, handed to the units
    int32_t frameLength = 0;  // samples per control frame
    float frameStep = 0.0f;   // 1 / frameLength
    uint32_t lfoSeed = 0;     // next sample-and-hold seed handed to a reset LFO

    // Voice allocation and channel state.
    int32_t voiceChannel[kVoiceCount];        // owner, kNoChannel when free
    uint32_t voiceStamp[kVoiceCount];         // note counter at the voice's last start
    int32_t channelLastVoice[kChannelCount];  // channel's modulation source voice
    int32_t frameRemainder = 0;               // samples of the current frame not yet handed out
    uint8_t channelState[kChannelCount][kChannelStateSize];  // program, controllers 1..7

    // Voices and channels with their modulated parameters of this frame.
    float voiceParams[kVoiceCount][kVoiceParamCount];
    SynthVoice voices[kVoiceCount];
    float channelParams[kChannelCount][kChannelParamCount];
    SynthChannel channels[kChannelCount];

    // Global chain.
    float globalParams[kGlobalParamCount];
    Reverb reverb;
    ModDelay globalDelay;
    DcBlocker globalDcBlocker;
    Compressor globalCompressor;
    float lowCutCoef = 0.0f;
    float lowCutLeft = 0.0f;
    float lowCutRight = 0.0f;
    float highCutCoef = 0.0f;  // 0 until setGlobals, which keeps the output silent
    float highCutLeft = 0.0f;
    float highCutRight = 0.0f;

    // Delay lines and the compressors' look-ahead lines and RMS windows.
    float globalDelayLines[2][kGlobalDelayLength];
    float chorusLines[kChannelCount][2][kChorusLength];
    float reverbLines[kReverbMaxLineFloats];
    float channelCompressorLines[kChannelCount][kCompressorLineFloats];
    float globalCompressorLines[kCompressorLineFloats];

    // Work buffers and busses, for one frame. The voice buffer and the second
    // filter buffer are one block so the compressors can use both as scratch.
    float voiceWork[2 * kMaxFrameLength];
    float channelBuffers[kChannelCount][2 * kMaxFrameLength];  // interleaved stereo
    float reverbBus[kMaxFrameLength];
    float delayBus[kMaxFrameLength];
    float mainMix[2 * kMaxFrameLength];
    float auxA[2 * kMaxFrameLength];
    float auxB[2 * kMaxFrameLength];
    // The global chain's reverb high-pass inputs per side and the echo's wet
    // signal (interleaved), for the tail that adds them to the main mix.
    float reverbOut[2][kMaxFrameLength];
    float echoOut[2 * kMaxFrameLength];
    // The lane path: its batches and each voice's buffers for the frame.
    LaneScheduler laneScheduler;

    SpeechVoice speech;

    // Clears the whole instance and sets it up for a patch map of the given
    // size and a sample rate. Global effects stay off, and the output silent,
    // until setGlobals.
    void init(const uint8_t* patchMapBytes, uint32_t patchMapSize, int32_t newSampleRate);
    // Reads kGlobalParamCount bytes: reverb, echo, low and high cut, compressor.
    void setGlobals(const uint8_t* globals);
    // Copies kSpeechTextCount text pointers for the speech voice.
    void setSpeechTexts(const char* const* texts);
    // Applies an event block up to and including its 0xFD end marker.
    void processEvents(const uint8_t* events);
    // Renders count stereo samples: interleaved into out when right is null,
    // otherwise left into out and right into right; added to the buffers when
    // add is non-zero, else written. A count of 0 or less does nothing.
    void render(float* out, int32_t count, float* right, int32_t add);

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

    // Rendering.
    void startFrame();
    void renderFrame();
    // The channel's voices into its channel buffer, in index order (those the
    // lane scheduler has ready mixed from there), and the speech voice on its channel.
    void renderChannelVoices(int32_t channel, const VoiceBuffers& buffers, int32_t n);
    // Reverb, echo, DC blocker, low and high cut and compressor on the main
    // mix (GlobalChain.cpp).
    void renderGlobalChain(int32_t n);
    // Its stages after the reverb's all-passes and the echo, side by side:
    // the reverb's output high-pass and the echo added to the main mix, DC
    // blocker, low and high cut, compressor; on the lane paths with the two
    // sides in two lanes. Returns whether a high-pass state was subnormal.
    bool renderMixTail(int32_t n);
};

}  // namespace synth
