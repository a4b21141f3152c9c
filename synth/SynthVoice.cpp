/*
 * Implements one voice's frame-rate control and its signal path. applyParams derives pan, filter
 * balance, routing and key sync from the modulated parameter block. It re-sends a parameter group
 * to its unit only when that group's floats differ bit for bit from the last applied copy, or when
 * the voice has been cleared. noteOn sets pitch and gate and restarts oscillator phases or whole
 * units according to key sync. tick advances the envelopes and LFOs once per frame and sets a
 * straight-line gain ramp towards envelope 1. render runs kVoiceStages in order and ends in
 * mixInto, which keeps the ramped amplitude for the next frame.
 */
#include "synth/SynthVoice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "synth/Patch.h"
#include "synth/units/SynthMath.h"

namespace synth {

void SynthVoice::reset(uint32_t lfoSeed1, uint32_t lfoSeed2, const RateConstants& rates) {
    // Each oscillator's reset takes its own index; noteOn's full key sync passes the same index.
    for (int32_t i = 0; i < kVoiceOscillatorCount; ++i) oscillators[i].reset(i);
    for (Envelope& envelope : envelopes) envelope.reset();
    for (VoiceFilter& filter : filters) filter.reset();
    lfos[0].reset(lfoSeed1);
    lfos[1].reset(lfoSeed2);
    distortion.reset();
    dcBlocker.reset();
    dcBlocker.coefs.pole = rates.dcCoef;
}

void SynthVoice::applyParams(const float* params, const RateConstants& rates) {
    transpose = params[kVoiceTranspose] - kParamCentre;
    const float keyPitch = static_cast<float>(note) + transpose;
    for (Oscillator& oscillator : oscillators) oscillator.keyPitch = keyPitch;
    filterRouting = roundToInt(params[kVoiceFilterRouting]);
    keySync = roundToInt(params[kVoiceKeySync]);

    // pan runs 0..1; at 0.5 both gains are sqrt(0.5), about 0.707, so left² + right² stays 1
    // across the whole range.
    const float pan = params[kVoicePanning] / kParamMax;
    leftGain = std::sqrt(1.0f - pan);
    rightGain = std::sqrt(pan);

    // Balance: above the centre filter 1 fades out, below it filter 2 does.
    const float balance = (params[kVoiceFilterBalance] - kParamCentre) / kParamCentre;
    // The test rounds the raw offset, so the branch follows the rounded side of the centre;
    // exactly at the centre, balance is 0 and both gains are 1.
    if (roundToInt(params[kVoiceFilterBalance] - kParamCentre) >= 0) {
        filter1Gain = 1.0f - balance;
        filter2Gain = 1.0f;
    } else {
        filter1Gain = 1.0f;
        filter2Gain = 1.0f + balance;
    }

    // After a clear, every group counts as changed and the short-circuit skips memcmp, so
    // appliedParams is never read before it is first written.
    const bool fresh = !paramsApplied;
    auto changed = [&](int32_t first, int32_t count) {
        // The comparison is exact on bits: any change, however small, re-derives the whole group.
        return fresh || std::memcmp(appliedParams + first, params + first,
                                    static_cast<size_t>(count) * sizeof(float)) != 0;
    };
    // Oscillator settings also depend on keyPitch, so a new note or transpose re-sends all three
    // oscillators even when their blocks are unchanged.
    const bool pitchMoved = note != appliedNote || changed(kVoiceTranspose, 1);
    for (int32_t i = 0; i < kVoiceOscillatorCount; ++i) {
        const int32_t first = kVoiceOscillators + i * kOscParamCount;
        if (pitchMoved || changed(first, kOscParamCount))
            oscillators[i].setParams(params + first, rates);
    }
    for (int32_t i = 0; i < kVoiceEnvelopeCount; ++i) {
        const int32_t first = kVoiceEnvelopes + i * kEnvParamCount;
        if (changed(first, kEnvParamCount)) envelopes[i].setParams(params + first);
    }
    for (int32_t i = 0; i < kVoiceFilterCount; ++i) {
        const int32_t first = kVoiceFilters + i * kFilterParamCount;
        if (changed(first, kFilterParamCount)) filters[i].setParams(params + first, rates);
    }
    for (int32_t i = 0; i < kVoiceLfoCount; ++i) {
        const int32_t first = kVoiceLfos + i * kLfoParamCount;
        if (changed(first, kLfoParamCount)) lfos[i].setParams(params + first);
    }
    if (changed(kVoiceDistortion, kDistParamCount))
        distortion.setParams(params + kVoiceDistortion, rates);

    // The copy must come after every comparison above, because changed reads the previous values.
    std::memcpy(appliedParams, params, sizeof(appliedParams));
    appliedNote = note;
    paramsApplied = true;
}

void SynthVoice::noteOn(int32_t newNote, int32_t newVelocity, const RateConstants& rates) {
    note = newNote;
    // The transpose comes from the last applyParams, so a note started before any frame has a
    // transpose of 0.
    const float keyPitch = static_cast<float>(note) + transpose;
    for (Oscillator& oscillator : oscillators) oscillator.keyPitch = keyPitch;
    velocity = static_cast<float>(newVelocity);
    gate = 1;
    for (Envelope& envelope : envelopes) envelope.stage = EnvStage::Attack;

    // Any non-zero key sync restarts the phases; only full sync also zeroes the envelopes and
    // amplitude and resets the oscillators, filters and distortion.
    if (keySync != kKeySyncNone) {
        for (Oscillator& oscillator : oscillators) oscillator.phase = 0;
    }
    if (keySync == kKeySyncFull) {
        for (Envelope& envelope : envelopes) envelope.level = 0.0f;
        amplitude = 0.0f;
        for (int32_t i = 0; i < kVoiceOscillatorCount; ++i) oscillators[i].reset(i);
        for (VoiceFilter& filter : filters) filter.reset();
        distortion.reset();
    }

    // Pitch is updated after any reset, so it reflects the new keyPitch.
    for (Oscillator& oscillator : oscillators) oscillator.updatePitch(rates);
    for (Lfo& lfo : lfos) lfo.noteOn();
    dcBlocker.reset();
}

void SynthVoice::tick(float frameStep) {
    envelopes[0].tick(gate);
    envelopes[1].tick(gate);
    lfos[0].tick();
    lfos[1].tick();
    // Example: amplitude 0, envelope at kParamMax and frameStep 1/128 give a step of 1/128, which
    // reaches gain 1 after the frame's 128 samples.
    amplitudeStep = (envelopes[0].output / kParamMax - amplitude) * frameStep;
}

void SynthVoice::render(const VoiceBuffers& buffers, float* channelBuffer, int32_t n) {
    for (VoiceStage stage : kVoiceStages) {
        if (stage == VoiceStage::Oscillators) renderOscillators(buffers, n);
        if (stage == VoiceStage::Filters) renderFilters(buffers, n);
        if (stage == VoiceStage::Distortion) distortion.renderMono(buffers.voice, n);
        if (stage == VoiceStage::DcBlocker) dcBlocker.renderMono(buffers.voice, buffers.voice, n);
        if (stage == VoiceStage::Amplitude) mixInto(buffers.voice, channelBuffer, n);
    }
}

bool SynthVoice::readsAuxBus() const {
    for (const Oscillator& oscillator : oscillators) {
        if (oscillator.mode == OscMode::AuxA || oscillator.mode == OscMode::AuxB) return true;
    }
    return false;
}

void SynthVoice::renderOscillators(const VoiceBuffers& buffers, int32_t n, const LaneKernels* lanes,
                                   int32_t count) {
    float* voice = buffers.voice;
    // The buffer is cleared first because each oscillator renders into the same buffer.
    std::fill(voice, voice + n, 0.0f);
    for (int32_t k = 0; k < count; ++k) {
        Oscillator& oscillator = oscillators[k];
        // A lane kernel returns true when it has rendered this oscillator's mode; otherwise the
        // scalar render does it.
        if (lanes != nullptr && lanes->oscillator(oscillator, voice, n)) continue;
        oscillator.render(voice, n, buffers.auxA, buffers.auxB);
    }
}

void SynthVoice::renderFilters(const VoiceBuffers& buffers, int32_t n) {
    float* voice = buffers.voice;
    if (filterRouting == kFilterRoutingSingle) {
        filters[0].render(voice, voice, n);
    } else if (filterRouting == kFilterRoutingParallel) {
        // Filter 2 must read the unfiltered buffer before filter 1 overwrites it in place.
        filters[1].render(voice, buffers.secondFilter, n);
        filters[0].render(voice, voice, n);
        mixFilterOutputs(voice, buffers, n);
    } else {
        filters[0].render(voice, voice, n);
        filters[1].render(voice, voice, n);
    }
}

void SynthVoice::mixFilterOutputs(const float* first, const VoiceBuffers& buffers,
                                  int32_t n) const {
    float* voice = buffers.voice;
    const float* second = buffers.secondFilter;
    for (int32_t i = 0; i < n; ++i) {
        voice[i] = first[i] * filter1Gain + second[i] * filter2Gain;
    }
}

void SynthVoice::mixInto(const float* voice, float* channelBuffer, int32_t n) {
    float gain = amplitude;
    const float step = amplitudeStep;
    const float left = leftGain;
    const float right = rightGain;
    for (int32_t i = 0; i < n; ++i) {
        const float x = voice[i] * gain;
        gain += step;
        // The offset keeps the channel's recursive effects away from denormals.
        channelBuffer[2 * i] += x * left + kDenormalOffset;
        channelBuffer[2 * i + 1] += x * right + kDenormalOffset;
    }
    // Storing the final gain lets the next frame's ramp continue without a jump.
    amplitude = gain;
}

// The amplitude is left untouched here, since the caller's kernel has already moved it on.
void SynthVoice::mixRampedInto(const float* ramped, float* channelBuffer, int32_t n) const {
    const float left = leftGain;
    const float right = rightGain;
    for (int32_t i = 0; i < n; ++i) {
        channelBuffer[2 * i] += ramped[i] * left + kDenormalOffset;
        channelBuffer[2 * i + 1] += ramped[i] * right + kDenormalOffset;
    }
}

}  // namespace synth
