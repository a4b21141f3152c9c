// The frame schedule's batching and how the units fill the kernels: filter jobs sorted by render
// mode into full lanes of one mode's kernel, the rest into the mixed-mode kernel; channel stages in
// calls of width / 2 channels, one lane per side, a lone channel through its scalar unit (which
// already runs both sides at once). At width one (the scalar path) every job is a lone unit's
// scalar render. Every voice and channel gets the bits of its scalar render.
#include "synth/FrameSchedule.h"

#include <algorithm>

#include "synth/GlobalChain.h"
#include "synth/lanes/Lanes.h"
#include "synth/lanes/VoiceChainLanes.h"

namespace synth {

// The lane kernels in use: the widest, and the path's four-lane ones for
// batches they fill; none on the scalar path, whose width is one.
struct LaneSet {
    const LaneKernels* wide = nullptr;  // null on the scalar path
    const LaneKernels* narrow = nullptr;
    int32_t width = 1;  // units per call

    // Only for counts of two and more, which the scalar path never forms.
    const LaneKernels& forCount(int32_t count) const {
        return count <= narrow->width ? *narrow : *wide;
    }
};

namespace {

// Two filters per voice at most run in one stage.
constexpr int32_t kMaxFilterJobs = 2 * kVoiceCount;

// One VoiceFilter::render call: filter, source and destination (stride 1).
struct FilterJob {
    VoiceFilter* filter;
    const float* in;
    float* out;
};

// The path's kernels (wide null on the scalar path).
LaneSet activeLanes() {
    LaneSet lanes;
    lanes.wide = laneKernels();
    const LaneKernels* narrow = narrowLaneKernels();
    lanes.narrow = narrow != nullptr ? narrow : lanes.wide;
    lanes.width = lanes.wide != nullptr ? lanes.wide->width : 1;
    return lanes;
}

// Filters that share a render mode go through that mode's kernel; a lone
// filter renders on its own.
void runFilterLanes(const LaneSet& lanes, int32_t mode, VoiceFilter** filters, const float** in,
                    float** out, int32_t count, int32_t n) {
    if (count == 1) {
        filters[0]->render(in[0], out[0], n);
    } else {
        lanes.forCount(count).filters(mode, filters, in, out, count, n);
    }
}

// Runs every job as VoiceFilter::render would. Jobs in one render mode fill
// lanes of that mode's kernel; what is left over of each mode shares the
// lanes of the mixed kernel; at width one each renders alone. The jobs' filters are distinct, so
// their order does not matter.
void runFilterJobs(const LaneSet& lanes, const FilterJob* jobs, int32_t count, int32_t n) {
    if (lanes.width == 1) {
        for (int32_t j = 0; j < count; ++j) jobs[j].filter->render(jobs[j].in, jobs[j].out, n);
        return;
    }
    constexpr int32_t kModes = kFilterRenderModeMask + 1;
    const int32_t width = lanes.width;
    int32_t byMode[kModes][kMaxFilterJobs];
    int32_t modeCount[kModes] = {};
    for (int32_t j = 0; j < count; ++j) {
        const int32_t mode = jobs[j].filter->mode & kFilterRenderModeMask;
        if (mode == static_cast<int32_t>(FilterMode::Bypass)) {
            jobs[j].filter->render(jobs[j].in, jobs[j].out, n);
        } else {
            byMode[mode][modeCount[mode]++] = j;
        }
    }

    VoiceFilter* filters[kMaxLanes];
    const float* in[kMaxLanes];
    float* out[kMaxLanes];
    auto take = [&](int32_t lane, int32_t job) {
        filters[lane] = jobs[job].filter;
        in[lane] = jobs[job].in;
        out[lane] = jobs[job].out;
    };
    int32_t leftOver[kMaxFilterJobs];
    int32_t leftOverCount = 0;
    int32_t leftOverModes = 0;
    for (int32_t mode = 0; mode < kModes; ++mode) {
        const int32_t total = modeCount[mode];
        const int32_t full = total - total % width;
        for (int32_t first = 0; first < full; first += width) {
            for (int32_t lane = 0; lane < width; ++lane) take(lane, byMode[mode][first + lane]);
            runFilterLanes(lanes, mode, filters, in, out, width, n);
        }
        if (full < total) ++leftOverModes;
        for (int32_t j = full; j < total; ++j) leftOver[leftOverCount++] = byMode[mode][j];
    }
    for (int32_t first = 0; first < leftOverCount; first += width) {
        const int32_t used = std::min(width, leftOverCount - first);
        for (int32_t lane = 0; lane < used; ++lane) take(lane, leftOver[first + lane]);
        if (leftOverModes == 1 || used == 1) {
            runFilterLanes(lanes, filters[0]->mode & kFilterRenderModeMask, filters, in, out, used,
                           n);
        } else {
            lanes.forCount(used).mixedFilters(filters, in, out, used, n);
        }
    }
}

// A channel stage in lane calls of width / 2 channels each (one lane per
// side): inLanes(kernels, first, chunk) for two or more channels, alone(first)
// for a lone channel, whose scalar unit already runs its two sides side by side.
template <class InLanes, class Alone>
void forChannelChunks(const LaneSet& lanes, int32_t count, InLanes inLanes, Alone alone) {
    const int32_t perCall = std::max(1, lanes.width / 2);
    for (int32_t first = 0; first < count; first += perCall) {
        const int32_t chunk = std::min(perCall, count - first);
        if (chunk == 1) {
            alone(first);
        } else {
            inLanes(lanes.forCount(2 * chunk), first, chunk);
        }
    }
}

// Stereo DC blockers, each followed by its bass boost where one is given.
void runDcBlockersThenBassBoosts(const LaneSet& lanes, DcBlocker* const* blockers,
                                 BassBoost* const* boosts, float* const* buffers, int32_t count,
                                 int32_t n) {
    forChannelChunks(
        lanes, count,
        [&](const LaneKernels& kernels, int32_t first, int32_t chunk) {
            bool anyBoost = false;
            for (int32_t k = first; k < first + chunk; ++k)
                anyBoost = anyBoost || boosts[k] != nullptr;
            if (anyBoost) {
                kernels.dcBlockersThenBassBoosts(blockers + first, boosts + first, buffers + first,
                                                 chunk, n);
            } else {
                kernels.stereoDcBlockers(blockers + first, buffers + first, chunk, n);
            }
        },
        [&](int32_t k) {
            blockers[k]->renderStereo(buffers[k], buffers[k], n);
            if (boosts[k] != nullptr) boosts[k]->render(buffers[k], n);
        });
}

void runDcBlockers(const LaneSet& lanes, DcBlocker* const* blockers, float* const* buffers,
                   int32_t count, int32_t n) {
    for (int32_t first = 0; first < count; first += lanes.width) {
        const int32_t chunk = std::min(lanes.width, count - first);
        if (chunk == 1) {
            blockers[first]->renderMono(buffers[first], buffers[first], n);
        } else {
            lanes.forCount(chunk).dcBlockers(blockers + first, buffers + first, chunk, n);
        }
    }
}

// The channel reads an aux bus: its receives, or a voice's oscillator.
bool channelReadsAuxBus(const EngineState& e, int32_t channel) {
    if (e.channels[channel].receivesAux()) return true;
    for (int32_t v = 0; v < kVoiceCount; ++v) {
        if (e.voiceChannel[v] == channel && e.voices[v].readsAuxBus()) return true;
    }
    return false;
}

// One of kChannelStages for the channels of a batch, as SynthChannel::render
// runs it for one channel. The DC blockers run in lanes; a channel whose bass
// boost follows its input DC blocker directly (no compressor between) runs
// the boost in the DC blockers' lanes, one with its compressor on runs its
// three input stages in one loop.
void renderChannelStage(const LaneSet& lanes, ChannelStage stage, SynthChannel* const* channels,
                        float* const* buffers, int32_t count, const ChannelBusses& busses,
                        int32_t n) {
    DcBlocker* blockers[kChannelCount];
    BassBoost* boosts[kChannelCount];
    float* boosted[kChannelCount];
    switch (stage) {
        case ChannelStage::InputDcBlocker: {
            // A channel whose compressor is on runs the three input stages in
            // one loop, its sides side by side (the compressor's recursion
            // across samples keeps it to its own channel); the others run their
            // DC blockers, and the bass boosts that follow them, in lanes.
            int32_t blockerCount = 0;
            for (int32_t j = 0; j < count; ++j) {
                SynthChannel& channel = *channels[j];
                if (channel.compresses()) {
                    channel.renderInputStages(buffers[j], n);
                    continue;
                }
                blockers[blockerCount] = &channel.inputDcBlocker;
                boosts[blockerCount] =
                    channel.bassBoostFollowsDcBlocker() ? &channel.bassBoost : nullptr;
                boosted[blockerCount++] = buffers[j];
            }
            runDcBlockersThenBassBoosts(lanes, blockers, boosts, boosted, blockerCount, n);
            break;
        }
        case ChannelStage::Compressor:
        case ChannelStage::BassBoost:
            // Done with the input DC blocker: with the compressor in one loop,
            // or (compressor off) in the DC blockers' lanes.
            break;
        case ChannelStage::DistortionDcBlocker:
            for (int32_t j = 0; j < count; ++j) {
                blockers[j] = &channels[j]->distortionDcBlocker;
                boosts[j] = nullptr;
            }
            runDcBlockersThenBassBoosts(lanes, blockers, boosts, buffers, count, n);
            break;
        default:
            for (int32_t j = 0; j < count; ++j) {
                channels[j]->renderStage(stage, buffers[j], busses, n);
            }
            break;
    }
}

}  // namespace

void FrameSchedule::renderVoiceStage(EngineState& e, const LaneSet& lanes, VoiceStage stage,
                                     const int32_t* batch, int32_t count, int32_t n) {
    if (count == 0) return;
    auto buffersOf = [&](int32_t v) {
        return VoiceBuffers{laneWork[v][0], laneWork[v][1], e.auxA, e.auxB};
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
                float(*buffer)[kMaxFrameLength] = laneWork[batch[j]];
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
                float* work = laneWork[batch[j]][0];
                jobs[jobCount++] = FilterJob{&voice.filters[1], work, work};
            }
            runFilterJobs(lanes, jobs, jobCount, n);
            for (int32_t j = 0; j < count; ++j) {
                const int32_t v = batch[j];
                if (e.voices[v].filterRouting != kFilterRoutingParallel) continue;
                e.voices[v].mixFilterOutputs(laneWork[v][2], buffersOf(v), n);
            }
            break;
        }
        case VoiceStage::Distortion:
            // As Distortion::renderMono: its filter modes in lanes with the
            // other filters, saturation and clipping a lane of samples at a time.
            for (int32_t j = 0; j < count; ++j) {
                Distortion& distortion = e.voices[batch[j]].distortion;
                float* work = laneWork[batch[j]][0];
                if ((distortion.mode & kDistModeMask) >= kDistFirstFilterMode) {
                    distortion.filterA.stride = 1;
                    jobs[jobCount++] = FilterJob{&distortion.filterA, work, work};
                } else if (lanes.wide == nullptr || !lanes.wide->shape(distortion, work, n)) {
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
                work[j] = laneWork[batch[j]][0];
            }
            runDcBlockers(lanes, blockers, work, count, n);
            break;
        }
        case VoiceStage::Amplitude:
            // The channels ramp and mix each voice (mixReadyVoice).
            break;
    }
}

void FrameSchedule::renderFrame(EngineState& e) {
    const int32_t n = e.frameLength;
    std::fill(e.mainMix, e.mainMix + 2 * n, 0.0f);
    std::fill(e.reverbBus, e.reverbBus + n, 0.0f);
    std::fill(e.delayBus, e.delayBus + n, 0.0f);
    std::fill(e.auxA, e.auxA + 2 * n, 0.0f);
    std::fill(e.auxB, e.auxB + 2 * n, 0.0f);

    const LaneSet lanes = activeLanes();
    const ChannelBusses busses{e.mainMix, e.reverbBus, e.delayBus, e.auxA, e.auxB, e.voiceWork};
    renderVoices(e, lanes, n);
    // A channel without voices runs none of its effects: their tails
    // (chorus, compressor) wait until the channel sounds again.
    bool sounding[kChannelCount] = {};
    for (int32_t v = 0; v < kVoiceCount; ++v) {
        if (e.voiceChannel[v] != kNoChannel) sounding[e.voiceChannel[v]] = true;
    }
    renderChannels(e, lanes, sounding, busses, n);
    renderGlobalChain(e, n);
}

void FrameSchedule::renderVoices(EngineState& e, const LaneSet& lanes, int32_t n) {
    int32_t batch[kVoiceCount];
    int32_t count = 0;
    for (int32_t v = 0; v < kVoiceCount; ++v) {
        voiceRendered[v] = e.voiceChannel[v] != kNoChannel && !e.voices[v].readsAuxBus();
        voiceRamped[v] = false;
        if (voiceRendered[v]) batch[count++] = v;
    }
    renderVoiceBatch(e, lanes, batch, count, n);
}

void FrameSchedule::renderAuxVoices(EngineState& e, const LaneSet& lanes,
                                    const int32_t* channelBatch, int32_t channelCount, int32_t n) {
    bool inBatch[kChannelCount] = {};
    for (int32_t j = 0; j < channelCount; ++j) inBatch[channelBatch[j]] = true;
    int32_t batch[kVoiceCount];
    int32_t count = 0;
    for (int32_t v = 0; v < kVoiceCount; ++v) {
        if (e.voiceChannel[v] == kNoChannel || voiceRendered[v]) continue;
        if (!inBatch[e.voiceChannel[v]]) continue;
        voiceRendered[v] = true;
        batch[count++] = v;
    }
    renderVoiceBatch(e, lanes, batch, count, n);
}

void FrameSchedule::renderVoiceBatch(EngineState& e, const LaneSet& lanes, int32_t* batch,
                                     int32_t count, int32_t n) {
    if (count == 0) return;

    // Voices whose units the chain kernel takes run their whole chain there,
    // a noise oscillator in the last slot included, ladder voices first so
    // the fewest lane batches wait on a ladder. The rest (all of them at
    // width one, which has no chain kernel) go through the stages below.
    VoiceChainLane chain[kVoiceCount];
    int32_t chainCount = 0;
    int32_t rest = lanes.wide != nullptr ? 0 : count;
    for (int32_t pass = 0; pass < 2 && lanes.wide != nullptr; ++pass) {
        for (int32_t j = 0; j < count; ++j) {
            const int32_t v = batch[j];
            SynthVoice& voice = e.voices[v];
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
                    VoiceBuffers{laneWork[v][0], laneWork[v][1], e.auxA, e.auxB}, n, lanes.wide,
                    lane.noise != nullptr ? kVoiceOscillatorCount - 1 : kVoiceOscillatorCount);
            }
            if (pass == 1 && !taken) batch[rest++] = v;
        }
    }
    // The chain kernel takes two groups of lanes side by side.
    for (int32_t first = 0; first < chainCount; first += 2 * lanes.width) {
        const int32_t chunk = std::min(2 * lanes.width, chainCount - first);
        lanes.forCount(chunk).voiceChains(chain + first, chunk, n);
    }
    // The rest run the voice's stages one after another, each for the whole
    // batch; the channels apply the amplitude as they mix.
    for (VoiceStage stage : kVoiceStages) renderVoiceStage(e, lanes, stage, batch, rest, n);
}

void FrameSchedule::renderChannels(EngineState& e, const LaneSet& lanes, const bool* sounding,
                                   const ChannelBusses& busses, int32_t n) {
    int32_t batch[kChannelCount];
    int32_t count = 0;
    for (int32_t c = 0; c < kChannelCount; ++c) {
        if (!sounding[c]) continue;
        // Every channel before this one must have sent before it reads.
        if (count > 0 && channelReadsAuxBus(e, c)) {
            renderChannelBatch(e, lanes, batch, count, busses, n);
            count = 0;
        }
        batch[count++] = c;
    }
    if (count > 0) renderChannelBatch(e, lanes, batch, count, busses, n);
}

void FrameSchedule::mixChannelVoices(EngineState& e, int32_t channel, int32_t n) {
    float* channelBuffer = e.channelBuffers[channel];
    std::fill(channelBuffer, channelBuffer + 2 * n, 0.0f);
    for (int32_t v = 0; v < kVoiceCount; ++v) {
        if (e.voiceChannel[v] != channel) continue;
        // Every voice of a channel in the batch has rendered by now.
        if (voiceRamped[v]) {
            e.voices[v].mixRampedInto(laneWork[v][0], channelBuffer, n);
        } else {
            e.voices[v].mixInto(laneWork[v][0], channelBuffer, n);
        }
    }
    if (channel == kSpeechChannel) e.speech.render(channelBuffer, n);
}

void FrameSchedule::renderChannelBatch(EngineState& e, const LaneSet& lanes, const int32_t* batch,
                                       int32_t count, const ChannelBusses& busses, int32_t n) {
    // Voices that read an aux bus wait for the batch: every channel before it
    // has sent by now, and they read nothing the batch itself writes.
    renderAuxVoices(e, lanes, batch, count, n);
    SynthChannel* channels[kChannelCount];
    float* buffers[kChannelCount];
    for (int32_t j = 0; j < count; ++j) {
        mixChannelVoices(e, batch[j], n);
        channels[j] = &e.channels[batch[j]];
        buffers[j] = e.channelBuffers[batch[j]];
    }
    // A channel that runs alone (a lone one, or any at width one, where no
    // lanes join channels) goes through its whole chain at once, its
    // recursions side by side; a later channel of the batch reads no aux
    // bus, so the sends keep their channel order.
    if (count == 1 || lanes.width == 1) {
        for (int32_t j = 0; j < count; ++j) channels[j]->render(buffers[j], busses, n);
        return;
    }
    // Each stage for the whole batch before the next. The channels' units
    // and buffers are their own, so only each channel's order counts, and
    // the sends come last, in channel order.
    for (ChannelStage stage : kChannelStages) {
        renderChannelStage(lanes, stage, channels, buffers, count, busses, n);
    }
}

}  // namespace synth
