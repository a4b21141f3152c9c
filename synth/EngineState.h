// EngineState: everything a SynthEngine holds - its set-up, voice
// allocation, parameters, voices, channels, global chain, lines and busses -
// as one plain record. The engine keeps it private and changes it through
// its events; the frame schedule (FrameSchedule.h) renders a frame from it;
// tests and tools read it through SynthEngine::inspect.
#pragma once

#include <cstdint>

#include "synth/EngineSizes.h"
#include "synth/ModMatrix.h"
#include "synth/Patch.h"
#include "synth/SpeechVoice.h"
#include "synth/SynthChannel.h"
#include "synth/SynthVoice.h"
#include "synth/units/Compressor.h"
#include "synth/units/DcBlocker.h"
#include "synth/units/ModDelay.h"
#include "synth/units/RateConstants.h"
#include "synth/units/Reverb.h"
#include "synth/units/ToneCut.h"

namespace synth {

constexpr int32_t kSpeechChannel = 15;
constexpr int32_t kControllerCount = 7;
constexpr int32_t kNoChannel = -1;  // owner of a free voice

constexpr int32_t kGlobalDelayLength = kEchoLineMask + 1;
constexpr int32_t kChorusLength = kChorusLineMask + 1;

struct EngineState {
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
    ToneCut toneCut;  // silent until setGlobals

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

    SpeechVoice speech;

    // Points the units at their lines in this record (after a copy, at the copy's).
    void attachLines();
};

}  // namespace synth
