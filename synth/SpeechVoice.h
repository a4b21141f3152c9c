// SpeechVoice: the formant speech voice of channel 16 (index 15). It reads a
// phoneme text, steps through it at a fixed rate and drives a parallel formant
// synthesizer whose voicing source is channel 15's own voices: their left
// output, as it arrives in the channel buffer, is the excitation, so the pitch
// and timbre of the speech are those of the patch on the channel.
//
// Text: phoneme names (see SpeechTables.h, letter case ignored), each may be
// preceded by a decimal repeat count that stretches its sounds; "!" waits for
// the next note-on on the channel, "_" for the next note-off; any other
// character is a pause; at its end the text starts again. A step is `speed`
// control frames; every sound lasts its duration in steps and glides from the
// sound before it, shaped by the two sounds' transition ranks.
//
// Synthesis, per sample: excitation e = noise * aspiration + voicing * input;
// the nasal formant and F1 resonate e; F2, F3, F4 and the fixed F5 and F6
// resonate the first difference of e plus frication noise, summed with
// alternating signs; a bypass path adds that difference directly; two
// one-pole high-passes and a fixed output resonator shape the result, which
// replaces both sides of the channel buffer. The 25 synthesizer coefficients
// ramp sample by sample towards those of the last tick.
//
// The engine calls every hook: controllers 1..7 of channel 15 (4 selects a text
// or the speed, 5 the formant scale), its note-ons and note-offs, one tick per
// control frame and render over the channel buffer when the channel sounds.
// The record is cleared with the engine (no constructor work, no pointers into
// itself); nothing allocates.
#pragma once

#include <cstdint>

namespace synth {

constexpr int32_t kSpeechTextCount = 64;
constexpr int32_t kSpeechResonatorCount = 7;  // nasal, F1..F6
// 7 resonators x (a, b, c), then the voicing, aspiration, frication and bypass gains.
constexpr int32_t kSpeechCoefCount = 3 * kSpeechResonatorCount + 4;
constexpr int32_t kSpeechDefaultSpeed = 3;  // control frames per step

struct ResonatorState {
    float y1 = 0.0f;
    float y2 = 0.0f;
};

struct SpeechVoice {
    // Parameters as given.
    const char* texts[kSpeechTextCount] = {};  // borrowed from the song image
    float formantScale = 0.0f;                 // 1.0 after init; controller 5
    int32_t speed = 0;                         // frames per step; controller 4

    // Derived coefficients.
    float sampleRate = 0.0f;
    float radiansPerHz = 0.0f;  // 2 pi / sample rate
    float outputCoefs[3] = {};  // a, b, c of the output resonator
    float targetCoefs[kSpeechCoefCount] = {};
    // The glide position of the last tick. Targets are computed from it only
    // when the channel sounds, so a silent channel 15 costs no coefficient work.
    int32_t targetSound = 0;
    int32_t targetEarlierSound = 0;
    float targetWeight = 0.0f;
    float targetScale = 0.0f;
    bool targetsPending = false;

    // Running state.
    float coefs[kSpeechCoefCount] = {};  // ramped towards the targets sample by sample
    ResonatorState resonators[kSpeechResonatorCount];
    ResonatorState outputResonator;
    float previousExcitation = 0.0f;
    float highPass1 = 0.0f;
    float highPass2 = 0.0f;
    uint32_t noiseSeed = 0;
    float noiseState = 0.0f;
    int32_t frameCountdown = 0;
    int32_t stepCountdown = 0;
    int32_t subStep = 0;  // position in the phoneme's sound sequence
    int32_t phoneme = 0;
    int32_t repeatCount = 0;
    float stepScale = 0.0f;  // 1 / (steps * speed) of the current sound
    const char* textStart = nullptr;
    const char* textPosition = nullptr;
    int32_t previousSound = 0;
    int32_t currentSound = 0;
    bool waitForNoteOn = false;
    bool waitForNoteOff = false;

    // Rate-dependent constants; runs before init.
    void setSampleRate(int32_t newSampleRate);
    // Sound table, reset, default speed and formant scale, and the empty text
    // until texts are given; the record is already cleared.
    void init();
    // Back to the pause sound; the next step reads the text.
    void reset();
    // Copies kSpeechTextCount text pointers; reading starts at text 0 (none
    // while text 0 is null).
    void setTexts(const char* const* newTexts);
    // Takes new texts while speaking: a text equal to the one being read goes
    // on from the same place in the new copy; otherwise reading starts over
    // at text 0.
    void changeTexts(const char* const* newTexts);

    // Hooks from channel 15's events.
    void noteOn();
    void noteOff();
    void setController(int32_t number, int32_t value);

    // Once per control frame, before the frame is rendered: advances the text.
    void tick();
    // Replaces n stereo frames of channel 15's buffer with speech excited by
    // their left samples.
    void render(float* channelBuffer, int32_t n);

    // True when the last sound of the text has run out and the next step
    // starts the text again.
    bool atEndOfText() const;
};

}  // namespace synth
