// The LV2 instrument through lilv as a host runs it: the dense fixture's bank
// at 48 kHz, in 64-frame and in 4096-frame blocks in turn in the same run,
// played with 64 held notes (every voice sounding, six patches, the mod wheel
// moving) and with the fixture's own events (about 60 voices). "realtime64"
// and "realtime4096" are seconds of sound per CPU second, "cost64vs4096" the
// small blocks' cost over the large ones', "engineRealtime" the same events straight into an
// engine in calls of up to 4096 frames (what the plugin adds shows against
// it), and "voices" the voices sounding on average. With held voices,
// "costSetsVsNone64" is the 64-frame run with a patch:Set in every block
// (a filter, the chorus and the global reverb turned by a host) over the
// same run without them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "synth/SynthEngine.h"
#include "tests/tools/lv2/Lv2TestHost.h"
#include "tools/lv2/InstrumentBank.h"

namespace instrument::test {
namespace {

constexpr uint32_t kRate = 48000;
constexpr uint64_t kFrames = 20 * kRate;
const std::string kDenseSong =
    std::string(TARSK_SOURCE_DIR) + "/tests/music/fixtures/dense-every-effect.song";

// CPU seconds of playing the events in blocks of the given length into a
// fresh instance with the dense bank.
double playInBlocks(const std::vector<TimedMessage>& messages, uint32_t block, bool sets = false) {
    Host host;
    Plugin plugin(host, kRate);
    plugin.keepNotified(false);
    std::vector<float> out;
    const std::vector<uint64_t> bank = bankMessage(host, kDenseSong);
    plugin.run(1, nullptr, 0, 0, out, reinterpret_cast<const LV2_Atom*>(bank.data()));
    plugin.run(1, nullptr, 0, 0, out);  // the new bank takes over
    out.clear();
    out.reserve(2 * kFrames);
    size_t next = 0;
    // The host's messages are made before the clock starts, as a host's are.
    std::vector<std::vector<uint64_t>> setMessages;
    for (int i = 0; i < 64; ++i) {
        const char* names[] = {"filter1.cutoff", "chorus.mix", "globals.reverb.decay"};
        setMessages.push_back(setMessage(host, names[i % 3], 40 + i));
    }
    const std::clock_t start = std::clock();
    if (sets) {
        size_t set = 0;
        for (uint64_t pos = 0; pos < kFrames; pos += block) {
            const size_t first = next;
            while (next < messages.size() && messages[next].frame < pos + block) ++next;
            plugin.run(block, messages.data() + first, next - first, pos, out,
                       asAtom(setMessages[set++ % setMessages.size()]));
        }
    } else {
        playBlocks(
            plugin, messages, next, 0, kFrames, [block] { return block; }, out);
    }
    const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    benchmark::DoNotOptimize(out.data());
    return seconds;
}

// The same events straight into an engine with the bank, in calls of up to
// 4096 frames: CPU seconds, and the voices sounding after each call on average.
struct DirectRun {
    double seconds = 0.0;
    double voices = 0.0;
};

DirectRun playDirect(const InstrumentBank& bank, const std::vector<TimedMessage>& messages) {
    auto engine = std::make_unique<synth::SynthEngine>();
    engine->init(bank.layout.patchMap, bank.layout.patchMapSize, kRate);
    engine->setGlobals(bank.globals);
    engine->setSpeechTexts(bank.layout.speechTexts);
    std::vector<float> out(2 * 4096);
    int64_t voices = 0;
    int64_t calls = 0;
    const std::clock_t start = std::clock();
    size_t next = 0;
    for (uint64_t pos = 0; pos < kFrames;) {
        const uint64_t end = std::min<uint64_t>(pos + 4096, kFrames);
        for (; next < messages.size() && messages[next].frame < end; ++next) {
            const TimedMessage& m = messages[next];
            engine->render(out.data(), static_cast<int32_t>(m.frame - pos), nullptr, 0);
            pos = m.frame;
            uint8_t block[4] = {};
            std::memcpy(block, m.bytes, m.size);
            block[m.size] = 0xFD;
            engine->processEvents(block);
        }
        engine->render(out.data(), static_cast<int32_t>(end - pos), nullptr, 0);
        pos = end;
        for (int32_t v = 0; v < synth::kVoiceCount; ++v) {
            voices += engine->inspect().voiceChannel[v] != synth::kNoChannel ? 1 : 0;
        }
        ++calls;
    }
    benchmark::DoNotOptimize(out.data());
    return {static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC,
            static_cast<double>(voices) / static_cast<double>(calls)};
}

// 64 notes on the fixture's six instrument channels (each patch takes 16
// voices), struck again every second (their sustain fades), the mod wheel
// moving on each channel every 0.1 s.
std::vector<TimedMessage> heldVoices() {
    constexpr int kChannels = 6;
    constexpr int kNotesPerChannel = 11;
    std::vector<TimedMessage> messages;
    for (uint8_t c = 0; c < kChannels; ++c) {
        messages.push_back({0, {static_cast<uint8_t>(0xC0 | c), c}, 2});
    }
    for (uint64_t frame = 0; frame < kFrames; frame += kRate / 10) {
        const uint64_t tenth = frame / (kRate / 10);
        int notes = 0;
        for (uint8_t c = 0; c < kChannels; ++c) {
            const auto status = static_cast<uint8_t>(c);
            for (int k = 0; k < kNotesPerChannel && notes < synth::kVoiceCount; ++k, ++notes) {
                if (tenth % 10 != 0) continue;
                const auto note = static_cast<uint8_t>(36 + 5 * k + c);
                if (frame > 0)
                    messages.push_back({frame, {static_cast<uint8_t>(0x80 | status), note, 0}, 3});
                messages.push_back({frame, {static_cast<uint8_t>(0x90 | status), note, 100}, 3});
            }
            const auto wheel = static_cast<uint8_t>((tenth * 9 + c * 20) % 128);
            messages.push_back({frame, {static_cast<uint8_t>(0xB0 | status), 1, wheel}, 3});
        }
    }
    return messages;
}

enum class Load { HeldVoices, FixtureEvents };

void denseBankSmallAndLargeBlocks(benchmark::State& state, Load load) {
    std::string error;
    const std::unique_ptr<InstrumentBank> dense = bankFromFile(kDenseSong, error);
    if (!dense || tarskPlugin() == nullptr) {
        state.SkipWithError(dense ? "the bundle is not in the build tree" : error.c_str());
        return;
    }
    const std::vector<TimedMessage> messages =
        load == Load::HeldVoices ? heldVoices() : tapSong(dense->image, kRate, kFrames).messages;
    double small = 0.0;
    double large = 0.0;
    double direct = 0.0;
    double voices = 0.0;
    double withSets = 0.0;
    for (auto _ : state) {
        const double seconds = playInBlocks(messages, 64);
        small += seconds;
        if (load == Load::HeldVoices) withSets += playInBlocks(messages, 64, true);
        large += playInBlocks(messages, 4096);
        const DirectRun run = playDirect(*dense, messages);
        direct += run.seconds;
        voices = run.voices;
        state.SetIterationTime(seconds);
    }
    const double sound = static_cast<double>(kFrames) / kRate * state.iterations();
    state.counters["realtime64"] = sound / small;
    state.counters["realtime4096"] = sound / large;
    state.counters["cost64vs4096"] = small / large;
    state.counters["engineRealtime"] = sound / direct;
    state.counters["voices"] = voices;
    if (load == Load::HeldVoices) state.counters["costSetsVsNone64"] = withSets / small;
}
BENCHMARK_CAPTURE(denseBankSmallAndLargeBlocks, heldVoices, Load::HeldVoices)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(denseBankSmallAndLargeBlocks, fixtureEvents, Load::FixtureEvents)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// What one patch:Set costs run, on its own: silent 64-frame blocks with and
// without one (a patch byte, a modulation amount and a global in turn);
// "nsPerSet" is the difference per block.
void patchSetCost(benchmark::State& state) {
    if (tarskPlugin() == nullptr) {
        state.SkipWithError("the bundle is not in the build tree");
        return;
    }
    constexpr int kBlocks = 20000;
    Host host;
    Plugin plugin(host, kRate);
    plugin.keepNotified(false);
    std::vector<float> out;
    out.reserve(2 * 64 * (kBlocks + 1));
    std::vector<std::vector<uint64_t>> sets;
    for (int i = 0; i < 64; ++i) {
        const char* names[] = {"filter1.cutoff", "mod1.amount", "globals.reverb.decay"};
        sets.push_back(setMessage(host, names[i % 3], 40 + i));
    }
    double without = 0.0;
    double with = 0.0;
    for (auto _ : state) {
        for (const bool withSets : {false, true}) {
            const std::clock_t start = std::clock();
            for (int b = 0; b < kBlocks; ++b) {
                out.clear();
                plugin.run(64, nullptr, 0, 0, out,
                           withSets ? asAtom(sets[b % sets.size()]) : nullptr);
            }
            (withSets ? with : without) +=
                static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
        }
        state.SetIterationTime(with);
    }
    state.counters["nsPerSet"] = (with - without) / (kBlocks * state.iterations()) * 1e9;
    state.counters["nsPerSilentBlock"] = without / (kBlocks * state.iterations()) * 1e9;
}
BENCHMARK(patchSetCost)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A start at 0 against a rolling block, 64 frames at 48 kHz with the show's
// bank: the start block (the transport rolls from 0, a chord struck at its
// first frame) plays on the engine the worker made while the transport stood;
// the rolling blocks after it play the chord. "startVsRollingStep" is the
// median start block's run over the median rolling block that computes a
// control step (the target is at most 2), "startVsRollingMean" over the
// rolling blocks' mean; "startUs", "rollingStepUs" and "rollingMeanUs" are
// those times in microseconds. Only run is timed, not the host's work after it.
void startBlockCost(benchmark::State& state) {
    if (tarskPlugin() == nullptr) {
        state.SkipWithError("the bundle is not in the build tree");
        return;
    }
    constexpr uint32_t kBlock = 64;
    constexpr int kStarts = 200;
    constexpr int kRollingBlocks = 20;
    constexpr int kStandingBlocks = 4;
    Host host;
    Plugin plugin(host, kRate);
    plugin.keepNotified(false);
    const std::vector<uint64_t> start = positionMessage(host, 0, 1.0f);
    const std::vector<uint64_t> stop = positionMessage(host, kBlock * kRollingBlocks, 0.0f);
    const std::vector<TimedMessage> chord = {
        {0, {0x90, 48, 100}, 3}, {0, {0x90, 55, 100}, 3}, {0, {0x90, 60, 100}, 3}};
    std::vector<float> out;
    out.reserve(2 * kBlock * (1 + kRollingBlocks + 1 + kStandingBlocks));
    std::vector<double> starts;
    std::vector<double> rolling;
    for (auto _ : state) {
        starts.clear();
        rolling.clear();
        for (int i = 0; i < kStarts; ++i) {
            out.clear();
            plugin.run(kBlock, chord.data(), chord.size(), 0, out, asAtom(start));
            starts.push_back(plugin.lastRun().count());
            for (int b = 0; b < kRollingBlocks; ++b) {
                plugin.run(kBlock, nullptr, 0, 0, out);
                rolling.push_back(plugin.lastRun().count());
            }
            plugin.run(kBlock, nullptr, 0, 0, out, asAtom(stop));
            for (int b = 0; b < kStandingBlocks; ++b) plugin.run(kBlock, nullptr, 0, 0, out);
        }
        state.SetIterationTime(std::accumulate(starts.begin(), starts.end(), 0.0));
    }
    const auto median = [](std::vector<double> values) {
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    };
    // A 64-frame block computes a control step (139 frames at 48 kHz) only
    // every second or third time; the others hand out what one computed.
    // The start block always computes one, so it is set against the rolling
    // blocks that do (those above the median) as well as against their mean.
    const double startMedian = median(starts);
    std::vector<double> stepBlocks;
    const double rollingMedian = median(rolling);
    for (double r : rolling) {
        if (r > rollingMedian) stepBlocks.push_back(r);
    }
    const double stepMedian = median(stepBlocks);
    const double mean = std::accumulate(rolling.begin(), rolling.end(), 0.0) / rolling.size();
    state.counters["startUs"] = startMedian * 1e6;
    state.counters["rollingStepUs"] = stepMedian * 1e6;
    state.counters["rollingMeanUs"] = mean * 1e6;
    state.counters["startVsRollingStep"] = startMedian / stepMedian;
    state.counters["startVsRollingMean"] = startMedian / mean;
}
BENCHMARK(startBlockCost)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace instrument::test
