// SpeechDemo: speaks a phoneme text through the engine's speech voice, for a
// person to listen to (tarsk-capture --say) and for the tests that measure it.
//
// A fresh engine plays one held note on channel 16 (index 15) with a built-in
// voicing patch: a bright saw, one voice, no effects. The text is the
// speech voice's text 0. Its waits are released by events on the channel: a
// "!" by striking the held note again (the single voice keeps sounding), a "_"
// by a note-off of a key that is not held, after the vowel has been held for a
// while. Rendering stops when the last sound of the text has run out.
#pragma once

#include <cstdint>
#include <vector>

namespace synth {

constexpr int32_t kSpeechDemoRate = 44100;

struct SpeechDemoPacing {
    int32_t note = 60;                // voicing pitch: key 60 sounds at 130.8 Hz
    float noteOnDelaySeconds = 0.0f;  // a "!" waits this long for its note-on
    float holdSeconds = 0.12f;        // a "_" holds its sound this long before the note-off
};

// Renders the text (NUL-terminated) into interleaved stereo float samples at
// kSpeechDemoRate. An empty text gives no samples; at most ten minutes.
std::vector<float> renderSpeechDemo(const char* text, const SpeechDemoPacing& pacing = {});

}  // namespace synth
