#include "synth/SynthEngine.h"

#include <algorithm>
#include <cfenv>
#include <cstring>
#include <type_traits>

#include "synth/ModMatrix.h"
#include "synth/units/RateConstants.h"
#include "synth/units/SynthMath.h"

namespace synth {

namespace {

// Status bytes.
constexpr uint32_t kStatusBit = 0x80;
constexpr uint32_t kEndOfBlock = 0xFD;
constexpr uint32_t kSystemReset = 0xFF;
constexpr uint32_t kSystemFirst = 0xF0;
constexpr uint32_t kChannelMask = 0x0F;
constexpr uint32_t kDataMask = 0x7F;

// Message kinds (status >> 4).
constexpr uint32_t kNoteOff = 0x8;
constexpr uint32_t kNoteOn = 0x9;
constexpr uint32_t kKeyPressure = 0xA;
constexpr uint32_t kController = 0xB;
constexpr uint32_t kProgramChange = 0xC;
constexpr uint32_t kChannelPressure = 0xD;
constexpr uint32_t kPitchBend = 0xE;

// Controllers.
constexpr int32_t kControllerAllSoundOff = 120;
constexpr int32_t kControllerAllNotesOffFirst = 123;
constexpr int32_t kControllerAllNotesOffLast = 127;
constexpr uint8_t kControllerVolumeStart = 127;  // controller 7 after init

// Sample-and-hold seeds handed to the LFOs at every reset: a fixed sequence per
// instance, so a render does not depend on anything outside the engine.
constexpr uint32_t kLfoSeedStart = 0x2545F491u;
constexpr uint32_t kLfoSeedStride = 0x9E3779B9u;

// The engine's arithmetic assumes round-to-nearest (every float-to-integer
// conversion rounds) and masked exceptions; the caller's mode comes back on
// return. On x86-64 the SSE unit already computes in single precision.
class FloatModeScope {
  public:
    FloatModeScope() : savedRounding_(std::fegetround()) {
        if (savedRounding_ != FE_TONEAREST) std::fesetround(FE_TONEAREST);
#if defined(__GLIBC__)
        savedTraps_ = fedisableexcept(FE_ALL_EXCEPT);
#endif
    }
    ~FloatModeScope() {
#if defined(__GLIBC__)
        if (savedTraps_ > 0) feenableexcept(savedTraps_);
#endif
        if (savedRounding_ != FE_TONEAREST) std::fesetround(savedRounding_);
    }
    FloatModeScope(const FloatModeScope&) = delete;
    FloatModeScope& operator=(const FloatModeScope&) = delete;

  private:
    int savedRounding_;
#if defined(__GLIBC__)
    int savedTraps_ = 0;
#endif
};

}  // namespace

// init clears the instance with one memset.
static_assert(std::is_trivially_copyable_v<SynthEngine>);

void SynthEngine::init(const uint8_t* patchMapBytes, uint32_t patchMapSize, int32_t newSampleRate) {
    FloatModeScope floatMode;
    // Everything starts at zero: unit states, lines, buffers and parameters.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));

    state_.sampleRate = newSampleRate;
    // Reads the processor and the environment here, not on the sound thread.
    lanePath();
    state_.rates = RateConstants::compute(static_cast<float>(state_.sampleRate));
    // The work buffers bound the frame; a rate beyond 96 kHz runs shorter frames.
    state_.frameLength = std::clamp(state_.rates.frameLength, 1, kMaxFrameLength);
    state_.frameStep = 1.0f / static_cast<float>(state_.frameLength);
    state_.speech.setSampleRate(state_.sampleRate);
    state_.patchMap = PatchMap{patchMapBytes, patchMapSize};
    state_.lfoSeed = kLfoSeedStart;

    for (int32_t v = 0; v < kVoiceCount; ++v) {
        state_.voiceChannel[v] = kNoChannel;
        resetVoice(v);
    }
    state_.attachLines();
    for (int32_t c = 0; c < kChannelCount; ++c) {
        state_.channelState[c][kControllerCount] = kControllerVolumeStart;
        state_.channels[c].reset(state_.rates);
    }
    state_.reverb.reset();
    state_.globalDelay.reset();
    state_.speech.init();
    state_.globalCompressor.reset();
    state_.globalDcBlocker.reset();
    state_.globalDcBlocker.coefs.pole = state_.rates.dcCoef;
}

void SynthEngine::setGlobals(const uint8_t* globals) {
    FloatModeScope floatMode;
    for (int32_t i = 0; i < kGlobalParamCount; ++i) state_.globalParams[i] = globals[i];
    state_.reverb.setParams(state_.globalParams + kGlobalReverb, state_.rates);
    state_.globalDelay.setParams(state_.globalParams + kGlobalDelay, state_.rates);
    state_.globalCompressor.setParams(state_.globalParams + kGlobalCompressor);
    // Squared so the low end of the byte range gives fine control of gentle cuts.
    const float lowCut = (state_.globalParams[kGlobalLowCut] + 1.0f) / kParamMax;
    const float highCut = (state_.globalParams[kGlobalHighCut] + 1.0f) / kParamMax;
    state_.toneCut.coefs.low = lowCut * lowCut;
    state_.toneCut.coefs.high = highCut * highCut;
}

void SynthEngine::setSpeechTexts(const char* const* texts) {
    state_.speech.setTexts(texts);
}

void SynthEngine::changeBank(const uint8_t* patchMapBytes, uint32_t patchMapSize,
                             const char* const* texts) {
    state_.patchMap = PatchMap{patchMapBytes, patchMapSize};
    state_.speech.changeTexts(texts);
}

// ---------------------------------------------------------------- events

void SynthEngine::processEvents(const uint8_t* events) {
    FloatModeScope floatMode;
    const uint8_t* p = events;
    for (;;) {
        const uint32_t b = *p;
        const bool isStatus = (b & kStatusBit) != 0;
        if (isStatus) {
            if (b == kEndOfBlock) return;
            state_.runningStatus = b;
            ++p;
        }
        if (state_.runningStatus < kStatusBit) return;

        if (state_.runningStatus >= kSystemFirst) {
            // System messages carry no data; a stray data byte after one is
            // skipped rather than handed to them again and again.
            if (!isStatus) {
                ++p;
            } else if (state_.runningStatus == kSystemReset) {
                init(state_.patchMap.bytes, state_.patchMap.size, state_.sampleRate);
            }
            continue;
        }

        const int32_t channel = static_cast<int32_t>(state_.runningStatus & kChannelMask);
        switch (state_.runningStatus >> 4) {
            case kNoteOff:
                noteOff(channel, p[0]);
                p += 2;
                break;
            case kNoteOn:
                noteOn(channel, p[0], p[1]);
                p += 2;
                break;
            case kController:
                controller(channel, p[0], p[1]);
                p += 2;
                break;
            case kProgramChange:
                programChange(channel, p[0] & kDataMask);
                p += 1;
                break;
            case kChannelPressure:
                p += 1;
                break;
            case kKeyPressure:
            case kPitchBend:
            default:
                p += 2;
                break;
        }
    }
}

void SynthEngine::noteOn(int32_t channel, int32_t note, int32_t velocity) {
    if (velocity == 0) {
        noteOff(channel, note);
        return;
    }
    if (channel == kSpeechChannel) state_.speech.noteOn();

    // A program without a patch, or a patch without polyphony, plays nothing.
    const Patch patch = channelPatch(channel);
    if (!patch.valid()) return;
    const int32_t limit = patch.maxPolyphony();
    if (limit == 0) return;
    const int32_t voice = allocateVoice(channel, limit);
    if (voice < 0) return;

    state_.voiceChannel[voice] = channel;
    state_.channelLastVoice[channel] = voice;
    state_.voiceStamp[voice] = state_.noteCounter;
    ++state_.noteCounter;
    // Derived members (transpose, key sync) come from the voice's previous
    // note; the next frame updates them with the new one.
    updateVoiceParams(voice);
    state_.voices[voice].noteOn(note, velocity, state_.rates);
}

void SynthEngine::noteOff(int32_t channel, int32_t note) {
    if (channel == kSpeechChannel) state_.speech.noteOff();
    for (int32_t v = 0; v < kVoiceCount; ++v) {
        SynthVoice& voice = state_.voices[v];
        if (state_.voiceChannel[v] == channel && voice.note == note && voice.gate == 1) {
            voice.gate = 0;
            return;
        }
    }
}

void SynthEngine::controller(int32_t channel, int32_t number, int32_t value) {
    if (number >= 1 && number <= kControllerCount) {
        state_.channelState[channel][number] = static_cast<uint8_t>(value);
        if (channel == kSpeechChannel) state_.speech.setController(number, value);
    } else if (number == kControllerAllSoundOff) {
        for (int32_t v = 0; v < kVoiceCount; ++v) {
            if (state_.voiceChannel[v] != channel) continue;
            resetVoice(v);
            state_.voiceChannel[v] = kNoChannel;
        }
    } else if (number >= kControllerAllNotesOffFirst && number <= kControllerAllNotesOffLast) {
        if (channel == kSpeechChannel) state_.speech.noteOff();
        for (int32_t v = 0; v < kVoiceCount; ++v) {
            if (state_.voiceChannel[v] == channel) state_.voices[v].gate = 0;
        }
    }
}

void SynthEngine::programChange(int32_t channel, int32_t program) {
    uint8_t* state = state_.channelState[channel];
    if (program != state[kChannelStateProgram]) {
        state[kChannelStateProgram] = static_cast<uint8_t>(program);
        // The voices belong to the old patch: dropped at once, without release.
        for (int32_t v = 0; v < kVoiceCount; ++v) {
            if (state_.voiceChannel[v] == channel) state_.voiceChannel[v] = kNoChannel;
        }
    }
    for (int32_t i = 1; i < kControllerCount; ++i) state[i] = 0;
}

// ---------------------------------------------------------------- voices and channels

Patch SynthEngine::channelPatch(int32_t channel) const {
    return state_.patchMap.patch(state_.channelState[channel][kChannelStateProgram]);
}

int32_t SynthEngine::allocateVoice(int32_t channel, int32_t limit) const {
    // Scans every voice and keeps one only if its stamp is strictly smaller, so
    // among equal stamps the lowest index wins; -1 when nothing qualifies.
    auto oldest = [this](auto qualifies) {
        int32_t best = -1;
        uint32_t bestStamp = state_.noteCounter;
        for (int32_t v = 0; v < kVoiceCount; ++v) {
            if (qualifies(v) && state_.voiceStamp[v] < bestStamp) {
                best = v;
                bestStamp = state_.voiceStamp[v];
            }
        }
        return best;
    };
    auto ownedBy = [this, channel](int32_t v) { return state_.voiceChannel[v] == channel; };
    auto released = [this](int32_t v) { return state_.voices[v].gate == 0; };

    int32_t count = 0;
    for (int32_t v = 0; v < kVoiceCount; ++v) count += ownedBy(v) ? 1 : 0;

    if (count >= limit) {
        // Steal within the channel, a released voice first.
        const int32_t voice = oldest([&](int32_t v) { return ownedBy(v) && released(v); });
        return voice >= 0 ? voice : oldest(ownedBy);
    }
    for (int32_t v = 0; v < kVoiceCount; ++v) {
        if (state_.voiceChannel[v] == kNoChannel) return v;
    }
    // Steal from anyone, a released voice first.
    const int32_t voice = oldest(released);
    return voice >= 0 ? voice : oldest([](int32_t) { return true; });
}

void SynthEngine::resetVoice(int32_t voice) {
    const uint32_t seed1 = state_.lfoSeed;
    const uint32_t seed2 = state_.lfoSeed + kLfoSeedStride;
    state_.lfoSeed += 2 * kLfoSeedStride;
    state_.voices[voice].reset(seed1, seed2, state_.rates);
}

void SynthEngine::updateVoiceParams(int32_t voice) {
    const int32_t channel = state_.voiceChannel[voice];
    if (channel == kNoChannel) return;
    const Patch patch = channelPatch(channel);
    if (!patch.valid()) return;
    float* params = state_.voiceParams[voice];
    for (int32_t i = 0; i < kVoiceParamCount; ++i) params[i] = patch.voiceParam(i);
    applyModulation(patch, state_.voices[voice], state_.channelState[channel], 0, kVoiceParamCount,
                    params);
    state_.voices[voice].applyParams(params, state_.rates);
}

void SynthEngine::updateChannelParams(int32_t channel) {
    const Patch patch = channelPatch(channel);
    if (!patch.valid()) return;
    float* params = state_.channelParams[channel];
    for (int32_t i = 0; i < kChannelParamCount; ++i) params[i] = patch.channelParam(i);
    // The most recently started voice drives the channel's modulation, even
    // after it has ended or been taken by another channel.
    const SynthVoice& source = state_.voices[state_.channelLastVoice[channel]];
    applyModulation(patch, source, state_.channelState[channel], kModDestChannelFirst,
                    kChannelParamCount, params);
    state_.channels[channel].applyParams(params, state_.rates);
}

// ---------------------------------------------------------------- rendering

void SynthEngine::render(float* out, int32_t count, float* right, int32_t add) {
    if (count <= 0) return;
    FloatModeScope floatMode;
    int32_t remaining = count;
    while (remaining > 0) {
        if (state_.frameRemainder == 0) {
            startFrame();
            state_.frameRemainder = state_.frameLength;
        }
        const int32_t n = std::min(remaining, state_.frameRemainder);
        const float* mix = state_.mainMix + 2 * (state_.frameLength - state_.frameRemainder);
        if (right == nullptr) {
            if (add != 0) {
                for (int32_t i = 0; i < 2 * n; ++i) out[i] += mix[i];
            } else {
                std::copy(mix, mix + 2 * n, out);
            }
            out += 2 * n;
        } else {
            if (add != 0) {
                for (int32_t i = 0; i < n; ++i) {
                    out[i] += mix[2 * i];
                    right[i] += mix[2 * i + 1];
                }
            } else {
                for (int32_t i = 0; i < n; ++i) {
                    out[i] = mix[2 * i];
                    right[i] = mix[2 * i + 1];
                }
            }
            out += n;
            right += n;
        }
        remaining -= n;
        state_.frameRemainder -= n;
    }
}

void SynthEngine::startFrame() {
    // A voice's own modulation sees its envelopes and LFOs of the previous
    // frame; the channels, updated after all voices, see this frame's.
    for (int32_t v = 0; v < kVoiceCount; ++v) {
        if (state_.voiceChannel[v] == kNoChannel) continue;
        updateVoiceParams(v);
        state_.voices[v].tick(state_.frameStep);
        if (state_.voices[v].envelopes[0].stage == EnvStage::Idle)
            state_.voiceChannel[v] = kNoChannel;
    }
    for (int32_t c = 0; c < kChannelCount; ++c) updateChannelParams(c);
    state_.speech.tick();
    schedule_.renderFrame(state_);
}

}  // namespace synth
