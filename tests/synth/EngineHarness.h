// A heap-held engine with its patch map, plus short names for the event bytes,
// so the tests read as notes and controllers.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "synth/EngineState.h"
#include "synth/SynthEngine.h"
#include "tests/synth/TestPatches.h"

namespace synth::test {

constexpr int32_t kTestRate = 44100;
constexpr int32_t kFrame = 128;  // control frame at kTestRate

constexpr uint8_t kEnd = 0xFD;
constexpr uint8_t kReset = 0xFF;
constexpr uint8_t noteOff(int channel) {
    return static_cast<uint8_t>(0x80 | channel);
}
constexpr uint8_t noteOn(int channel) {
    return static_cast<uint8_t>(0x90 | channel);
}
constexpr uint8_t controller(int channel) {
    return static_cast<uint8_t>(0xB0 | channel);
}
constexpr uint8_t program(int channel) {
    return static_cast<uint8_t>(0xC0 | channel);
}
constexpr uint8_t pitchBend(int channel) {
    return static_cast<uint8_t>(0xE0 | channel);
}

struct EngineHarness {
    // The engine is megabytes large: never on the stack.
    std::unique_ptr<SynthEngine> engine = std::make_unique<SynthEngine>();
    std::vector<uint8_t> patchMap;
    std::vector<uint8_t> globals;

    explicit EngineHarness(std::vector<TestPatch> patches = {TestPatch{}},
                           TestGlobals globalFields = {}, bool applyGlobals = true)
        : patchMap(buildPatchMap(patches)), globals(globalFields.bytes()) {
        engine->init(patchMap.data(), static_cast<uint32_t>(patchMap.size()), kTestRate);
        if (applyGlobals) engine->setGlobals(globals.data());
    }

    // Sends the bytes as one block; the end marker is appended.
    void send(std::initializer_list<uint8_t> bytes) {
        std::vector<uint8_t> block(bytes);
        block.push_back(kEnd);
        engine->processEvents(block.data());
    }

    // Renders n interleaved stereo samples.
    std::vector<float> render(int32_t n) {
        std::vector<float> out(2 * static_cast<size_t>(n));
        engine->render(out.data(), n, nullptr, 0);
        return out;
    }

    int32_t owner(int32_t voice) const { return engine->inspect().voiceChannel[voice]; }
    const SynthVoice& voice(int32_t index) const { return engine->inspect().voices[index]; }
    int32_t voicesOwnedBy(int32_t channel) const {
        int32_t count = 0;
        for (int32_t v = 0; v < kVoiceCount; ++v) count += owner(v) == channel ? 1 : 0;
        return count;
    }
};

// A copy of the engine's state with its units on the copy's own lines, for
// tests that run one stage of the frame (the global chain) on made-up busses.
inline std::unique_ptr<EngineState> copyState(const SynthEngine& engine) {
    auto state = std::make_unique<EngineState>(engine.inspect());
    state->attachLines();
    return state;
}

inline float peak(const std::vector<float>& samples) {
    float m = 0.0f;
    for (float s : samples) m = std::max(m, std::abs(s));
    return m;
}

}  // namespace synth::test
