// libFuzzer target: everything a song image drives. Every input is opened as
// a song; a valid one builds its step table, plays from the start and from a
// seek point, renders a little through the synth (every unit, the speech
// voice on channel 15 when the song plays notes there) and runs the rest of
// the song without rendering, as the soundtrack's dry run does. Then the
// speech reader walks each of the song's first texts, and the bytes after
// the image as one more, at top speed with its waits released at once; it
// must never leave the text it reads. Build and run
// with scripts/fuzz (see fuzz/README.md).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "music/SongPlayer.h"
#include "platform/SoundDevice.h"
#include "synth/SpeechVoice.h"

namespace {

constexpr uint32_t kRate = platform::kSampleRate;
// Render call sizes: single frames, a tick's worth, part of a control frame
// and a stream fill, so events land inside and across the synth's frames.
constexpr uint32_t kRenderCalls[] = {1, 127, 300, 1024};
constexpr uint32_t kSeekFrames = 256;

// The speech walk: texts read per input, ticks per text, and a short render
// every few ticks so the coefficients of each sound are computed too.
constexpr int32_t kSpeechTextsWalked = 8;
constexpr int32_t kSpeechTicksPerText = 600;
constexpr int32_t kSpeechRenderEvery = 16;
constexpr int32_t kSpeechRenderFrames = 8;
constexpr int32_t kControllerText = 4;
constexpr int32_t kControllerFormantScale = 5;
constexpr int32_t kTopSpeedValue = 64;  // controller 4: speed 1

music::SongPlayer& player() {
    // Megabytes large: made once and reopened for every input.
    static auto* instance = new music::SongPlayer();
    return *instance;
}

// The reader must stay between the start of its text and its terminating zero.
void checkInsideText(const synth::SpeechVoice& voice) {
    if (voice.textPosition == nullptr) return;
    const char* end = voice.textStart + std::strlen(voice.textStart);
    if (voice.textPosition < voice.textStart || voice.textPosition > end) __builtin_trap();
}

// The song's texts, and as text kSpeechTextsWalked the bytes after the image
// (the parser ignores them) up to their first zero, in a heap block of their
// own: a mutation rarely lands a digit right before a text's zero inside the
// image, but often at the end of an input.
void walkSpeechTexts(const song::SongLayout& layout, std::span<const uint8_t> tail,
                     uint8_t formantScale) {
    size_t tailLength = 0;
    while (tailLength < tail.size() && tail[tailLength] != 0) ++tailLength;
    std::vector<char> tailText(tail.begin(), tail.begin() + static_cast<ptrdiff_t>(tailLength));
    tailText.push_back('\0');
    tailText.shrink_to_fit();
    const char* texts[synth::kSpeechTextCount] = {};
    std::copy(layout.speechTexts, layout.speechTexts + synth::kSpeechTextCount, texts);
    texts[kSpeechTextsWalked] = tailText.data();

    synth::SpeechVoice voice{};
    voice.setSampleRate(static_cast<int32_t>(kRate));
    voice.init();
    voice.setTexts(texts);
    voice.setController(kControllerFormantScale, formantScale & 0x7F);
    float buffer[2 * kSpeechRenderFrames] = {};
    for (int32_t text = 0; text <= kSpeechTextsWalked; ++text) {
        voice.setController(kControllerText, text);
        voice.setController(kControllerText, kTopSpeedValue);
        for (int32_t i = 0; i < kSpeechTicksPerText; ++i) {
            voice.tick();
            checkInsideText(voice);
            if (voice.waitForNoteOn) voice.noteOn();
            if (voice.waitForNoteOff) voice.noteOff();
            if (i % kSpeechRenderEvery == 0) {
                for (float& sample : buffer) sample = 0.5f;
                voice.render(buffer, kSpeechRenderFrames);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    music::SongPlayer& song = player();
    static std::vector<float> buffer(2 * 1024);
    if (!song.open(std::span<const uint8_t>(data, size), kRate)) {
        song.render(buffer.data(), 16);  // an invalid player writes silence
        return 0;
    }
    song.calcPositions();

    song.play(0);
    for (const uint32_t frames : kRenderCalls) song.render(buffer.data(), frames);

    // Seek somewhere the input chooses, then listen a little.
    const int32_t seek = size > 0 ? static_cast<int32_t>(data[size - 1]) * 100 : 0;
    song.play(seek);
    song.render(buffer.data(), kSeekFrames);

    // The rest of the song without rendering.
    while (song.state() == music::PlayerState::Playing) song.tick();
    song.takeSyncEvents();
    song.render(buffer.data(), kSeekFrames);  // stopped: the synth rings on
    song.stop();

    const uint32_t parsed = song.layout().parsedSize;
    walkSpeechTexts(song.layout(), std::span<const uint8_t>(data + parsed, size - parsed),
                    size > 1 ? data[size - 2] : 64);
    return 0;
}
