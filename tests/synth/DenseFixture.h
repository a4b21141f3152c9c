// A dense fixture song for the exact-output tests: every oscillator, filter,
// distortion, compressor and LFO mode, every routing, every channel and
// global effect, modulation of modes and parameters, program changes, voice
// stealing and the speech voice, with 64 voices sounding on 16 channels.
// It is driven straight through the engine, events landing inside frames and
// render calls of uneven sizes, so any change in how a frame is computed
// shows in the output bits.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "synth/SpeechVoice.h"
#include "synth/SynthEngine.h"
#include "tests/synth/TestPatches.h"

namespace synth::test {

constexpr int32_t kDenseFixtureRate = 44100;
constexpr int32_t kDenseFixtureSeconds = 6;
constexpr int32_t kDenseFixtureFrames = kDenseFixtureSeconds * kDenseFixtureRate;

inline std::vector<TestPatch> denseFixturePatches() {
    std::vector<TestPatch> patches;

    // 0: the benchmark's dense patch: ladder then high-pass, noise, saturation.
    TestPatch p0 = densePatch();
    p0.maxPolyphony = 6;
    patches.push_back(p0);

    // 1: parallel band-pass and notch, phase modulation and a ring sine, crush;
    // stereo RMS compressor, chorus before a two-filter channel distortion.
    TestPatch p1;
    p1.panning = 90;
    p1.oscillators[0] = {.mode = 1, .shape = 64, .gain = 60};
    p1.oscillators[1] = {.mode = 5, .coarse = 52, .gain = 90};
    p1.oscillators[2] = {.mode = 3, .flags = 1, .coarse = 88, .gain = 110};
    p1.filters[0] = {.mode = 2, .cutoff = 70, .resonance = 90};
    p1.filters[1] = {.mode = 4, .cutoff = 50, .resonance = 30};
    p1.filterRouting = 2;
    p1.filterBalance = 40;
    p1.distortion = {.mode = 3, .drive = 50, .amount = 3, .colour = 2};
    p1.envelopes[0] = {.attack = 20, .decay = 60, .sustain = 80, .sustainSlope = 60, .release = 50};
    p1.lfos[0] = {.shape = 4, .keySync = 1, .rate = 90, .amount = 30};
    p1.lfos[1] = {.shape = 1, .rate = 50, .polarity = 2, .amount = 60};
    p1.keySync = 2;
    p1.effectOrder = 1;
    p1.auxBReceive = 40;
    p1.reverbSend = 30;
    p1.channelDistortion = {.mode = 7, .drive = 32, .amount = 90, .colour = 40};
    p1.chorus = {.mix = 30, .feedback = 40, .delayLeft = 5, .delayRight = 9, .depth = 90};
    p1.compressor = {.mode = 2, .stereo = 1, .lookAhead = 3, .threshold = 40, .ratio = 100};
    p1.maxPolyphony = 5;
    p1.mods = {{kModSourceLfo2, 100, kVoiceFilters + 1},
               {kModSourceLfo1, 80, kVoiceOscillators + kOscParamCount + 4},
               {kModSourceVelocity, 30, kVoiceDistortion + 1}};
    patches.push_back(p1);

    // 2: pulse and the aux busses, peak then ladder high-pass, decimation;
    // stereo peak compressor, interleaved channel filter, bass boost.
    TestPatch p2;
    p2.oscillators[0] = {.mode = 2, .shape = 30, .gain = 90};
    p2.oscillators[1] = {.mode = 6, .gain = 70};
    p2.oscillators[2] = {.mode = 7, .flags = 1, .gain = 127};
    p2.filters[0] = {.mode = 5, .cutoff = 75, .resonance = 100};
    p2.filters[1] = {.mode = 7, .cutoff = 60, .resonance = 60};
    p2.filterRouting = 1;
    p2.distortion = {.mode = 4, .amount = 100};
    p2.lfos[0] = {.shape = 2, .rate = 80, .amount = 40};
    p2.lfos[1] = {.shape = 3, .oneShot = 1, .rate = 100, .polarity = 1, .amount = 50};
    p2.keySync = 1;
    p2.auxASend = 50;
    p2.delaySend = 60;
    p2.bassBoost = 100;
    p2.channelDistortion = {.mode = 12, .drive = 32, .amount = 100, .colour = 20};
    p2.compressor = {.mode = 1, .stereo = 1, .lookAhead = 20, .threshold = 30, .ratio = 127};
    p2.maxPolyphony = 4;
    p2.mods = {{kModSourceLfo1, 127, kVoiceFilters},  // sweeps filter 1's mode
               {kModSourceEnvelope1, 20, kModDestChannelFirst + kChannelVolume},
               {kModSourceNote, 70, kVoiceOscillators + 4}};
    patches.push_back(p2);

    // 3: low-pass into a distortion filter, clip on the channel, linked RMS.
    TestPatch p3;
    p3.panning = 10;
    p3.transpose = 52;
    p3.oscillators[0] = {.mode = 4, .shape = 100, .gain = 80};
    p3.oscillators[1] = {.mode = 1, .coarse = 64, .shape = 120, .gain = 90};
    p3.oscillators[2] = {.mode = 0};
    p3.filters[0] = {.mode = 1, .cutoff = 85, .resonance = 70};
    p3.filters[1] = {.mode = 6, .cutoff = 90, .resonance = 30};
    p3.filterRouting = 2;
    p3.filterBalance = 100;
    p3.distortion = {.mode = 11, .amount = 80, .colour = 50};
    p3.envelopes[0] = {.attack = 5, .decay = 30, .sustain = 0, .release = 20};
    p3.effectOrder = 0;
    p3.auxAReceive = 30;
    p3.reverbSend = 60;
    p3.delaySend = 20;
    p3.channelDistortion = {.mode = 2, .drive = 60, .amount = 120, .colour = 80};
    p3.chorus = {.mix = 110, .feedback = 20, .delayLeft = 30, .delayRight = 2, .depth = 10};
    p3.compressor = {.mode = 2, .stereo = 0, .lookAhead = 1, .threshold = 20, .ratio = 50};
    p3.maxPolyphony = 8;
    p3.mods = {{kModSourceController1, 127, kVoiceDistortion}};
    patches.push_back(p3);

    // 4: the speech channel's voicing: a bright saw, filter 2 alone in serial.
    TestPatch p4;
    p4.oscillators[0] = {.mode = 1, .shape = 0, .gain = 110};
    p4.filters[0] = {.mode = 0};
    p4.filters[1] = {.mode = 3, .cutoff = 20, .resonance = 10};
    p4.filterRouting = 1;
    p4.distortion = {.mode = 1, .drive = 32, .amount = 127};
    p4.volume = 110;
    p4.maxPolyphony = 2;
    patches.push_back(p4);
    return patches;
}

inline TestGlobals denseFixtureGlobals() {
    TestGlobals g = denseGlobals();
    g.delay.depth = 20;
    g.delay.rate = 40;
    g.lowCut = 10;
    return g;
}

constexpr const char* kDenseFixtureSpeech = "!DHAX_ !kwIH_k !br4AH_UHn !fAA_ks ";

// Plays the fixture on a freshly initialised engine, handing every rendered
// block (interleaved stereo, frames) to sink.
// The rate is 44100 Hz for the pinned digests; others change the frame length.
inline void playDenseFixture(SynthEngine& engine, const std::vector<uint8_t>& patchMap,
                             const std::vector<uint8_t>& globals,
                             const std::function<void(const float*, int32_t)>& sink,
                             int32_t rate = kDenseFixtureRate,
                             int32_t frames = kDenseFixtureFrames) {
    engine.init(patchMap.data(), static_cast<uint32_t>(patchMap.size()), rate);
    engine.setGlobals(globals.data());
    const char* texts[kSpeechTextCount] = {kDenseFixtureSpeech};
    engine.setSpeechTexts(texts);

    std::vector<uint8_t> events;
    auto send = [&]() {
        events.push_back(0xFD);
        engine.processEvents(events.data());
        events.clear();
    };
    for (int c = 0; c < kChannelCount; ++c) {
        const int program = c == kSpeechChannel ? 4 : c % 4;
        events.insert(events.end(),
                      {static_cast<uint8_t>(0xC0 | c), static_cast<uint8_t>(program)});
    }
    send();

    // Uneven render calls, so events land inside control frames.
    constexpr int32_t kBlocks[] = {97, 1024, 300, 13, 555, 128, 1};
    std::vector<float> out(2 * 1024);
    int32_t done = 0;
    int32_t step = 0;
    while (done < frames) {
        // Every step strikes a few notes across the channels and releases
        // others; more notes than voices, so voices are stolen.
        for (int k = 0; k < 5; ++k) {
            const int c = (step * 5 + k) % kChannelCount;
            const uint8_t note = static_cast<uint8_t>(36 + (step * 7 + k * 11) % 48);
            events.insert(events.end(), {static_cast<uint8_t>(0x90 | c), note,
                                         static_cast<uint8_t>(40 + (step * 13 + k * 29) % 88)});
            if (step % 3 == k % 3) {
                const uint8_t old = static_cast<uint8_t>(36 + ((step - 2) * 7 + k * 11) % 48);
                events.insert(events.end(), {static_cast<uint8_t>(0x80 | c), old, 0});
            }
        }
        events.insert(events.end(), {static_cast<uint8_t>(0xB0 | (step % 4)), 1,
                                     static_cast<uint8_t>(step * 17 % 128)});
        if (step % 40 == 39) {
            // A program change drops the channel's voices without release.
            const int c = (step / 40) % 12;
            events.insert(events.end(), {static_cast<uint8_t>(0xC0 | c),
                                         static_cast<uint8_t>((step / 40 + c + 1) % 4)});
        }
        if (step % 55 == 54) events.insert(events.end(), {0xB7, 123, 0});  // all notes off
        send();
        const int32_t n = std::min(kBlocks[step % 7], frames - done);
        engine.render(out.data(), n, nullptr, 0);
        sink(out.data(), n);
        done += n;
        ++step;
    }
}

}  // namespace synth::test
