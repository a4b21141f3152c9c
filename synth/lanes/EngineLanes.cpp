// The engine's lane scheduler: which voices and channels run in lanes, in
// which batches, and in which order their stages run (LaneScheduler.h fills
// the kernels). Every voice and channel gets the bits of its scalar render.
#include <algorithm>

#include "synth/SynthEngine.h"
#include "synth/lanes/LaneScheduler.h"
#include "synth/lanes/VoiceChainLanes.h"

namespace synth {

namespace {

static_assert(2 * kVoiceCount <= kMaxFilterJobs, "a filter stage takes two filters per voice");

// One of kVoiceStages for the voices in batch (each with its buffers in
// laneWork), as SynthVoice::render runs it for one voice.
void renderVoiceStage(SynthEngine& e, const LaneSet& lanes, VoiceStage stage, const int32_t* batch,
                      int32_t count, int32_t n) {
    if (count == 0) return;
    auto buffersOf = [&](int32_t v) {
        return VoiceBuffers{e.laneWork[v][0], e.laneWork[v][1], e.auxA, e.auxB};
    };
    FilterJob jobs[kMaxFilterJobs] = {};
    int32_t jobCount = 0;
    switch (stage) {
        case VoiceStage::Oscillators:
            for (int32_t j = 0; j < count; ++j) {
                e.voices[batch[j]].renderOscillators(buffersOf(batch[j]), n, lanes.wide);
            }
            break;
        case VoiceStage::Filters: {
            // By routing, as SynthVoice::renderFilters. Parallel routing's two
            // filters both read the oscillators' sum, so they run side by side,
            // filter 1 into a third buffer; otherwise filter 1 runs in place...
            for (int32_t j = 0; j < count; ++j) {
                SynthVoice& voice = e.voices[batch[j]];
                float(*buffer)[kMaxFrameLength] = e.laneWork[batch[j]];
                if (voice.filterRouting == kFilterRoutingParallel) {
                    jobs[jobCount++] = FilterJob{&voice.filters[1], buffer[0], buffer[1]};
                    jobs[jobCount++] = FilterJob{&voice.filters[0], buffer[0], buffer[2]};
                } else {
                    jobs[jobCount++] = FilterJob{&voice.filters[0], buffer[0], buffer[0]};
                }
            }
            runFilterJobs(lanes, jobs, jobCount, n);
            // ...then filter 2 in place (serial).
            jobCount = 0;
            for (int32_t j = 0; j < count; ++j) {
                SynthVoice& voice = e.voices[batch[j]];
                const int32_t routing = voice.filterRouting;
                if (routing == kFilterRoutingSingle || routing == kFilterRoutingParallel) continue;
                float* work = e.laneWork[batch[j]][0];
                jobs[jobCount++] = FilterJob{&voice.filters[1], work, work};
            }
            runFilterJobs(lanes, jobs, jobCount, n);
            for (int32_t j = 0; j < count; ++j) {
                const int32_t v = batch[j];
                if (e.voices[v].filterRouting != kFilterRoutingParallel) continue;
                e.voices[v].mixFilterOutputs(e.laneWork[v][2], buffersOf(v), n);
            }
            break;
        }
        case VoiceStage::Distortion:
            // As Distortion::renderMono: its filter modes in lanes with the
            // other filters, saturation and clipping a lane of samples at a time.
            for (int32_t j = 0; j < count; ++j) {
                Distortion& distortion = e.voices[batch[j]].distortion;
                float* work = e.laneWork[batch[j]][0];
                if ((distortion.mode & kDistModeMask) >= kDistFirstFilterMode) {
                    distortion.filterA.stride = 1;
                    jobs[jobCount++] = FilterJob{&distortion.filterA, work, work};
                } else if (!lanes.wide->shape(distortion, work, n)) {
                    distortion.renderMono(work, n);
                }
            }
            runFilterJobs(lanes, jobs, jobCount, n);
            break;
        case VoiceStage::DcBlocker: {
            DcBlocker* blockers[kVoiceCount];
            float* work[kVoiceCount];
            for (int32_t j = 0; j < count; ++j) {
                blockers[j] = &e.voices[batch[j]].dcBlocker;
                work[j] = e.laneWork[batch[j]][0];
            }
            runDcBlockers(lanes, blockers, work, count, n);
            break;
        }
        case VoiceStage::Amplitude:
            // The channels ramp and mix each voice (renderChannelVoices).
            break;
    }
}

}  // namespace

void SynthEngine::renderVoicesInLanes(int32_t n) {
    const LaneSet lanes = activeLanes();
    int32_t batch[kVoiceCount];
    int32_t count = 0;
    for (int32_t v = 0; v < kVoiceCount; ++v) {
        voiceInLanes[v] =
            lanes.wide != nullptr && voiceChannel[v] != kNoChannel && !voices[v].readsAuxBus();
        voiceRamped[v] = false;
        if (voiceInLanes[v]) batch[count++] = v;
    }
    if (count == 0) return;

    // Voices whose units the chain kernel takes run their whole chain there,
    // a noise oscillator in the last slot included, ladder voices first so
    // the fewest lane batches wait on a ladder. The rest go through the
    // stages below.
    VoiceChainLane chain[kVoiceCount];
    int32_t chainCount = 0;
    int32_t rest = 0;
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (int32_t j = 0; j < count; ++j) {
            const int32_t v = batch[j];
            SynthVoice& voice = voices[v];
            const VoiceChainRouting routing =
                voice.filterRouting == kFilterRoutingSingle     ? VoiceChainRouting::Single
                : voice.filterRouting == kFilterRoutingParallel ? VoiceChainRouting::Parallel
                                                                : VoiceChainRouting::Serial;
            Oscillator& last = voice.oscillators[kVoiceOscillatorCount - 1];
            const VoiceChainLane lane{voiceChainRendersNoise(last) ? &last : nullptr,
                                      &voice.filters[0],
                                      &voice.filters[1],
                                      routing,
                                      voice.filter1Gain,
                                      voice.filter2Gain,
                                      &voice.distortion,
                                      &voice.dcBlocker,
                                      &voice.amplitude,
                                      voice.amplitudeStep,
                                      laneWork[v][0]};
            const bool taken = voiceChainTakes(voice.filters[1], routing, voice.distortion);
            const bool ladder = voiceChainHasLadder(lane);
            if ((pass == 0 && taken && ladder) || (pass == 1 && taken && !ladder)) {
                chain[chainCount++] = lane;
                voiceRamped[v] = true;
                voice.renderOscillators(
                    VoiceBuffers{laneWork[v][0], laneWork[v][1], auxA, auxB}, n, lanes.wide,
                    lane.noise != nullptr ? kVoiceOscillatorCount - 1 : kVoiceOscillatorCount);
            }
            if (pass == 1 && !taken) batch[rest++] = v;
        }
    }
    for (int32_t first = 0; first < chainCount; first += lanes.wide->width) {
        const int32_t chunk = std::min(lanes.wide->width, chainCount - first);
        lanes.forCount(chunk).voiceChains(chain + first, chunk, n);
    }
    // The rest run the voice's stages one after another, each for the whole
    // batch; the channels apply the amplitude as they mix.
    for (VoiceStage stage : kVoiceStages) renderVoiceStage(*this, lanes, stage, batch, rest, n);
}

bool SynthEngine::channelReadsAuxBus(int32_t channel) const {
    if (channels[channel].receivesAux()) return true;
    for (int32_t v = 0; v < kVoiceCount; ++v) {
        if (voiceChannel[v] == channel && voices[v].readsAuxBus()) return true;
    }
    return false;
}

void SynthEngine::renderChannelsInLanes(const bool* sounding, const VoiceBuffers& voiceBuffers,
                                        const ChannelBusses& busses, int32_t n) {
    int32_t batch[kChannelCount];
    int32_t count = 0;
    for (int32_t c = 0; c < kChannelCount; ++c) {
        if (!sounding[c]) continue;
        // Every channel before this one must have sent before it reads.
        if (count > 0 && channelReadsAuxBus(c)) {
            renderChannelBatch(batch, count, voiceBuffers, busses, n);
            count = 0;
        }
        batch[count++] = c;
    }
    if (count > 0) renderChannelBatch(batch, count, voiceBuffers, busses, n);
}

void SynthEngine::renderChannelBatch(const int32_t* batch, int32_t count,
                                     const VoiceBuffers& voiceBuffers, const ChannelBusses& busses,
                                     int32_t n) {
    const LaneSet lanes = activeLanes();
    float* buffers[kChannelCount];
    for (int32_t j = 0; j < count; ++j) {
        renderChannelVoices(batch[j], voiceBuffers, n);
        buffers[j] = channelBuffers[batch[j]];
        channels[batch[j]].receiveAux(buffers[j], busses, n);
    }

    // A channel without a compressor runs its bass boost in the DC blockers'
    // lanes; a switched-off bass boost leaves its channel alone.
    DcBlocker* blockers[kChannelCount];
    BassBoost* early[kChannelCount];
    for (int32_t j = 0; j < count; ++j) {
        SynthChannel& channel = channels[batch[j]];
        blockers[j] = &channel.inputDcBlocker;
        const bool compressorOff = (channel.compressor.modeWord & kCompressorModeOff) != 0;
        early[j] = channel.bassBoost.enabled && compressorOff ? &channel.bassBoost : nullptr;
    }
    runDcBlockersThenBassBoosts(lanes, blockers, early, buffers, count, n);
    for (int32_t j = 0; j < count; ++j) {
        channels[batch[j]].compressor.render(buffers[j], n, busses.scratch);
    }
    BassBoost* boosts[kChannelCount];
    float* boosted[kChannelCount];
    int32_t boostCount = 0;
    for (int32_t j = 0; j < count; ++j) {
        BassBoost& boost = channels[batch[j]].bassBoost;
        if (!boost.enabled || early[j] != nullptr) continue;
        boosts[boostCount] = &boost;
        boosted[boostCount++] = buffers[j];
    }
    runBassBoosts(lanes, boosts, boosted, boostCount, n);

    // Distortion-first channels: distortion, DC blocker, chorus; chorus-first
    // channels: chorus, distortion, DC blocker. Both orders hold with every
    // DC blocker in one place.
    for (int32_t j = 0; j < count; ++j) {
        SynthChannel& channel = channels[batch[j]];
        if (channel.effectOrder == kEffectOrderDistortionFirst) {
            channel.distortion.renderStereo(buffers[j], n);
        } else {
            channel.chorus.renderInPlace(buffers[j], n);
            channel.distortion.renderStereo(buffers[j], n);
        }
    }
    for (int32_t j = 0; j < count; ++j) blockers[j] = &channels[batch[j]].distortionDcBlocker;
    runStereoDcBlockers(lanes, blockers, buffers, count, n);
    for (int32_t j = 0; j < count; ++j) {
        SynthChannel& channel = channels[batch[j]];
        if (channel.effectOrder == kEffectOrderDistortionFirst) {
            channel.chorus.renderInPlace(buffers[j], n);
        }
    }

    for (int32_t j = 0; j < count; ++j) channels[batch[j]].send(buffers[j], busses, n);
}

}  // namespace synth
