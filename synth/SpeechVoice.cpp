#include "synth/SpeechVoice.h"

#include <algorithm>

namespace synth {

namespace {

// Until a text is given the voice reads this, as the formant voice will.
constexpr const char* kEmptyText = "";

}  // namespace

void SpeechVoice::setSampleRate(int32_t /*sampleRate*/) {}

void SpeechVoice::init() {
    textStart = kEmptyText;
    textPosition = kEmptyText;
}

void SpeechVoice::setTexts(const char* const* newTexts) {
    std::copy(newTexts, newTexts + kSpeechTextCount, texts);
    textStart = texts[0];
    textPosition = texts[0];
}

void SpeechVoice::noteOn() {
    waitForNoteOn = false;
}

void SpeechVoice::noteOff() {
    waitForNoteOff = false;
}

void SpeechVoice::setController(int32_t /*number*/, int32_t /*value*/) {}

void SpeechVoice::tick() {}

void SpeechVoice::render(float* channelBuffer, int32_t n) {
    std::fill(channelBuffer, channelBuffer + 2 * n, 0.0f);
}

}  // namespace synth
