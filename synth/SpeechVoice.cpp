#include "synth/SpeechVoice.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "synth/SpeechTables.h"
#include "synth/units/SynthMath.h"

namespace synth {

namespace {

// Until a text is given, and for a selected text that is null, the voice reads
// this: every step restarts it and plays one pause.
constexpr const char* kEmptyText = "";
constexpr char kWaitForNoteOn = '!';
constexpr char kWaitForNoteOff = '_';

constexpr int32_t kControllerText = 4;
constexpr int32_t kControllerFormantScale = 5;
constexpr int32_t kFirstSpeedValue = 63;  // controller 4 from here sets the speed
constexpr int32_t kMinSpeed = 1;          // speed 0 would make a step last no time at all
constexpr float kFormantScaleCentre = 64.0f;
constexpr float kFormantScaleRange = 128.0f;  // 2^((value - 64) / 128)

// Level to gain: 2^((level - 70) / 6).
constexpr float kLevelUnity = 70.0f;
constexpr float kLevelsPerOctave = 6.0f;

// Coefficient layout.
constexpr int32_t kNasal = 0;  // resonators: the nasal formant fed e, then F1..F6
constexpr int32_t kF1 = 1;
constexpr int32_t kF2 = 2;  // F2..F6 are fed the first difference of e
constexpr int32_t kF3 = 3;
constexpr int32_t kF4 = 4;
constexpr int32_t kF5 = 5;
constexpr int32_t kF6 = 6;
constexpr int32_t kVoicingGain = 3 * kSpeechResonatorCount;
constexpr int32_t kAspirationGain = kVoicingGain + 1;
constexpr int32_t kFricationGain = kVoicingGain + 2;
constexpr int32_t kBypassGain = kVoicingGain + 3;

// Fixed parts of the resonators: the nasal bandwidth, F4..F6.
constexpr float kNasalWidth = 100.0f;
constexpr float kF4Freq = 3200.0f;
constexpr float kF4Width = 200.0f;
constexpr float kF5Freq = 4000.0f;
constexpr float kF5Width = 500.0f;
constexpr float kF6Freq = 6000.0f;
constexpr float kF6Width = 800.0f;
// The output resonator, subtracted from its input: a gentle top-end shaping.
constexpr float kOutputFreq = 12000.0f;
constexpr float kOutputWidth = 4000.0f;
constexpr float kOutputGain = 2.0f;
// Pole of the two one-pole high-passes (about 85 Hz at 44.1 kHz).
constexpr float kHighPassCoef = 0.012f;

// A glide from a sound of more than this many ranks away is skipped.
constexpr float kMaxGlideRankDistance = 8.0f;

// Noise: a linear congruential generator, its top 23 bits as a float in
// [2, 4) minus 3, through a one-pole low-pass.
constexpr uint32_t kNoiseMultiplier = 196314165u;
constexpr uint32_t kNoiseIncrement = 907633515u;
constexpr uint32_t kNoiseMantissaShift = 9;
constexpr uint32_t kNoiseExponentTwo = 0x40000000u;
constexpr float kNoiseOffset = 3.0f;
constexpr float kNoisePole = 0.75f;
constexpr float kNoiseGain = 0.25f;

float levelGain(float level) {
    return exp2Full((level - kLevelUnity) / kLevelsPerOctave);
}

void setResonator(float* abc, float freq, float width, float gain, float sampleRate,
                  float radiansPerHz) {
    const float r = expFloat(-kPi * width / sampleRate);
    const float b = 2.0f * r * cosFloat(radiansPerHz * freq);
    const float c = -r * r;
    abc[0] = (1.0f - b - c) * gain;
    abc[1] = b;
    abc[2] = c;
}

// The coefficients of the sound `current`, moved towards `earlier` by weight t
// (0 gives current, 1 earlier), with the formants scaled.
void computeCoefs(float* out, int32_t current, int32_t earlier, float t, float scale,
                  float sampleRate, float radiansPerHz) {
    const SpeechSound& now = speechSounds()[current];
    const SpeechSound& then = speechSounds()[earlier];
    auto at = [&](int32_t column) { return now[column] + (then[column] - now[column]) * t; };
    auto resonator = [&](int32_t index, float freq, float width, float level) {
        setResonator(out + 3 * index, freq * scale, width, levelGain(level), sampleRate,
                     radiansPerHz);
    };
    resonator(kNasal, at(kSoundNasalFreq), kNasalWidth, at(kSoundNasalLevel));
    resonator(kF1, at(kSoundF1Freq), at(kSoundF1Width), at(kSoundF1Level));
    resonator(kF2, at(kSoundF2Freq), at(kSoundF2Width), at(kSoundF2Level));
    resonator(kF3, at(kSoundF3Freq), at(kSoundF3Width), at(kSoundF3Level));
    resonator(kF4, kF4Freq, kF4Width, at(kSoundF4Level));
    resonator(kF5, kF5Freq, kF5Width, at(kSoundF56Level));
    resonator(kF6, kF6Freq, kF6Width, at(kSoundF56Level));
    out[kVoicingGain] = levelGain(at(kSoundVoicing));
    out[kAspirationGain] = levelGain(at(kSoundAspiration));
    out[kFricationGain] = levelGain(at(kSoundFrication));
    out[kBypassGain] = levelGain(at(kSoundBypass));
}

}  // namespace

void SpeechVoice::setSampleRate(int32_t newSampleRate) {
    sampleRate = static_cast<float>(newSampleRate);
    radiansPerHz = kTwoPi / sampleRate;
    setResonator(outputCoefs, kOutputFreq, kOutputWidth, kOutputGain, sampleRate, radiansPerHz);
}

void SpeechVoice::init() {
    speechSounds();  // decoded here, at start-up, rather than on the sound thread
    // The reset comes first, while the cleared record's formant scale is 0:
    // its pause coefficients then sit at 0 Hz, which is stable, and the first
    // render ramps them to the scaled ones.
    reset();
    formantScale = 1.0f;
    speed = kSpeechDefaultSpeed;
    textStart = texts[0] != nullptr ? texts[0] : kEmptyText;
    textPosition = textStart;
    previousExcitation = 0.0f;
}

void SpeechVoice::reset() {
    computeCoefs(coefs, kPauseSound, kPauseSound, 0.0f, formantScale, sampleRate, radiansPerHz);
    std::copy(coefs, coefs + kSpeechCoefCount, targetCoefs);
    targetsPending = false;
    previousSound = kPauseSound;
    currentSound = kPauseSound;
    subStep = kPhonemeMaxSounds;
}

void SpeechVoice::setTexts(const char* const* newTexts) {
    std::copy(newTexts, newTexts + kSpeechTextCount, texts);
    textStart = texts[0];
    textPosition = texts[0];
}

void SpeechVoice::changeTexts(const char* const* newTexts) {
    const char* start = textStart;
    const char* position = textPosition;
    const char* oldTexts[kSpeechTextCount];
    std::copy(texts, texts + kSpeechTextCount, oldTexts);
    setTexts(newTexts);
    if (start == nullptr || position == nullptr) return;
    for (int32_t i = 0; i < kSpeechTextCount; ++i) {
        const char* was = oldTexts[i];
        const char* now = newTexts[i];
        if (was != start || now == nullptr) continue;
        if (std::strcmp(was, now) == 0 && position >= was && position <= was + std::strlen(was)) {
            textStart = now;
            textPosition = now + (position - was);
        }
        break;
    }
}

void SpeechVoice::noteOn() {
    waitForNoteOn = false;
}

void SpeechVoice::noteOff() {
    waitForNoteOff = false;
}

void SpeechVoice::setController(int32_t number, int32_t value) {
    if (number == kControllerText) {
        if (value < kFirstSpeedValue) {
            reset();
            textStart = texts[value] != nullptr ? texts[value] : kEmptyText;
            textPosition = textStart;
        } else {
            speed = std::max(value - kFirstSpeedValue, kMinSpeed);
        }
    } else if (number == kControllerFormantScale) {
        formantScale =
            exp2Full((static_cast<float>(value) - kFormantScaleCentre) / kFormantScaleRange);
    }
}

void SpeechVoice::tick() {
    if (waitForNoteOn || waitForNoteOff || textPosition == nullptr) return;
    if (frameCountdown <= 0) {
        frameCountdown = speed;
        if (stepCountdown <= 0) {
            // Next sound of the phoneme, or the next phoneme of the text.
            ++subStep;
            if (phonemeSound(phoneme, subStep) == kNoSound) {
                const char c = *textPosition;
                if (c == '\0') {
                    repeatCount = 1;
                    frameCountdown = 1;
                    phoneme = kPausePhoneme;
                    subStep = 0;
                    textPosition = textStart;
                } else if (c == kWaitForNoteOn || c == kWaitForNoteOff) {
                    if (c == kWaitForNoteOn) {
                        waitForNoteOn = true;
                    } else {
                        waitForNoteOff = true;
                    }
                    ++textPosition;
                    stepCountdown = 0;
                    frameCountdown = 0;
                    return;
                }
                // Right after a restart the text may begin with a wait or be
                // empty: the pause plays first.
                const char next = *textPosition;
                if (next != '\0' && next != kWaitForNoteOn && next != kWaitForNoteOff) {
                    // Unsigned so that an absurdly long digit run wraps instead of overflowing.
                    uint32_t count = 0;
                    while (*textPosition >= '0' && *textPosition <= '9') {
                        count = count * 10u + static_cast<uint32_t>(*textPosition - '0');
                        ++textPosition;
                    }
                    repeatCount = count == 0 ? 1 : static_cast<int32_t>(count);
                    int32_t length = 0;
                    phoneme = matchPhoneme(textPosition, length);
                    textPosition += length;
                    subStep = 0;
                }
            }
            // Start the sound at the sub-step.
            previousSound = currentSound;
            currentSound = phonemeSound(phoneme, subStep);
            const float duration = speechSounds()[currentSound][kSoundDuration];
            const int32_t steps =
                std::max(roundToInt(static_cast<float>(repeatCount) * duration), 1);
            stepCountdown = steps;
            stepScale = 1.0f / (static_cast<float>(steps) * static_cast<float>(speed));
        }
        --stepCountdown;
    }
    --frameCountdown;

    // Glide from the previous sound, shaped by the two ranks.
    const SpeechSound& now = speechSounds()[currentSound];
    const SpeechSound& then = speechSounds()[previousSound];
    // Wide enough for any step count a long repeat count can give.
    const int64_t remaining = int64_t{stepCountdown} * speed + frameCountdown;
    float t = 0.0f;
    if (remaining > 0) {
        t = powPositive(static_cast<float>(remaining) * stepScale,
                        then[kSoundRank] / now[kSoundRank]);
    }
    const bool glides = std::fabs(then[kSoundRank] - now[kSoundRank]) <= kMaxGlideRankDistance;
    targetSound = currentSound;
    targetEarlierSound = glides ? previousSound : currentSound;
    targetWeight = t;
    targetScale = formantScale;
    targetsPending = true;
}

bool SpeechVoice::atEndOfText() const {
    return !waitForNoteOn && !waitForNoteOff && textPosition != nullptr && *textPosition == '\0' &&
           stepCountdown <= 0 && frameCountdown <= 0 &&
           phonemeSound(phoneme, subStep + 1) == kNoSound;
}

void SpeechVoice::render(float* channelBuffer, int32_t n) {
    if (targetsPending) {
        computeCoefs(targetCoefs, targetSound, targetEarlierSound, targetWeight, targetScale,
                     sampleRate, radiansPerHz);
        targetsPending = false;
    }
    float c[kSpeechCoefCount];
    float increment[kSpeechCoefCount];
    for (int32_t k = 0; k < kSpeechCoefCount; ++k) {
        c[k] = coefs[k];
        increment[k] = (targetCoefs[k] - coefs[k]) / static_cast<float>(n);
    }
    float y1[kSpeechResonatorCount];
    float y2[kSpeechResonatorCount];
    for (int32_t k = 0; k < kSpeechResonatorCount; ++k) {
        y1[k] = resonators[k].y1;
        y2[k] = resonators[k].y2;
    }
    const float outA = outputCoefs[0];
    const float outB = outputCoefs[1];
    const float outC = outputCoefs[2];
    float outY1 = outputResonator.y1;
    float outY2 = outputResonator.y2;
    float previous = previousExcitation;
    float h1 = highPass1;
    float h2 = highPass2;
    uint32_t seed = noiseSeed;
    float noiseLow = noiseState;

    auto noise = [&seed, &noiseLow]() {
        seed = seed * kNoiseMultiplier + kNoiseIncrement;
        const float white =
            std::bit_cast<float>((seed >> kNoiseMantissaShift) | kNoiseExponentTwo) - kNoiseOffset;
        noiseLow = white + kNoisePole * noiseLow;
        return kNoiseGain * noiseLow;
    };
    auto resonate = [&c, &y1, &y2](int32_t k, float x) {
        const float y = c[3 * k] * x + c[3 * k + 1] * y1[k] + c[3 * k + 2] * y2[k];
        y2[k] = y1[k];
        y1[k] = y;
        return y;
    };

    for (int32_t i = 0; i < n; ++i) {
        for (int32_t k = 0; k < kSpeechCoefCount; ++k) c[k] += increment[k];
        const float e = noise() * c[kAspirationGain] + c[kVoicingGain] * channelBuffer[2 * i];
        float s = resonate(kNasal, e) + resonate(kF1, e);
        const float e2 = noise() * c[kFricationGain] + e - previous;
        previous = e;
        for (int32_t k = kF2; k <= kF6; ++k) s = resonate(k, e2) - s;
        const float v = c[kBypassGain] * e2 - s - h1;
        h1 += kHighPassCoef * v;
        const float w = v - h2;
        h2 += kHighPassCoef * w;
        const float shaped = outA * w + outB * outY1 + outC * outY2;
        outY2 = outY1;
        outY1 = shaped;
        const float out = shaped - w;
        channelBuffer[2 * i] = out;
        channelBuffer[2 * i + 1] = out;
    }

    std::copy(c, c + kSpeechCoefCount, coefs);
    for (int32_t k = 0; k < kSpeechResonatorCount; ++k) {
        resonators[k].y1 = y1[k];
        resonators[k].y2 = y2[k];
    }
    outputResonator.y1 = outY1;
    outputResonator.y2 = outY2;
    previousExcitation = previous;
    highPass1 = h1;
    highPass2 = h2;
    noiseSeed = seed;
    noiseState = noiseLow;
}

}  // namespace synth
