// SpeechVoice: the formant speech voice of channel 16 (index 15). It reads a
// phoneme text and turns the channel's voices into speech.
//
// For now this is the seam only: the engine calls every hook in its place
// (set-up, texts, note-on/off and controllers of channel 15, the tick of every
// frame and the render over channel 15's buffer), the texts and wait flags are
// kept, and render produces silence. The formant synthesizer fills this in.
#pragma once

#include <cstdint>

namespace synth {

constexpr int32_t kSpeechTextCount = 64;

struct SpeechVoice {
    // Parameters as given.
    const char* texts[kSpeechTextCount] = {};  // borrowed from the song image

    // Running state.
    const char* textStart = nullptr;
    const char* textPosition = nullptr;
    bool waitForNoteOn = false;
    bool waitForNoteOff = false;

    // Rate-dependent constants; runs before the voices are reset.
    void setSampleRate(int32_t sampleRate);
    // Sound table, reset and the default (empty) text; the instance is already cleared.
    void init();
    // Copies kSpeechTextCount text pointers; reading starts at text 0.
    void setTexts(const char* const* newTexts);

    // Hooks from channel 15's events.
    void noteOn();
    void noteOff();
    void setController(int32_t number, int32_t value);

    // Once per control frame, before the frame is rendered.
    void tick();
    // Replaces n stereo frames of channel 15's buffer with speech excited by them.
    void render(float* channelBuffer, int32_t n);
};

}  // namespace synth
