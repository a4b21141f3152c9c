// Cost of the whole engine: the dense worst case against real time, and the
// cost of one voice.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "synth/SynthEngine.h"
#include "tests/synth/TestPatches.h"

namespace synth {
namespace {

constexpr int32_t kRate = 44100;
constexpr int32_t kBlock = 1024;  // samples per render call, about what the sound thread asks for

struct Bench {
    std::unique_ptr<SynthEngine> engine = std::make_unique<SynthEngine>();
    std::vector<uint8_t> patchMap;
    std::vector<uint8_t> globals;
    std::vector<float> out = std::vector<float>(2 * kBlock);

    explicit Bench(uint8_t filter1Mode = 6) {
        test::TestPatch patch = test::densePatch();
        patch.maxPolyphony = 64;
        patch.filters[0].mode = filter1Mode;
        patchMap = test::buildPatchMap({patch});
        globals = test::denseGlobals().bytes();
        engine->init(patchMap.data(), static_cast<uint32_t>(patchMap.size()), kRate);
        engine->setGlobals(globals.data());
    }

    // Starts the voices round-robin over the first channels.
    void play(int32_t voices, int32_t channels) {
        std::vector<uint8_t> events;
        for (int32_t v = 0; v < voices; ++v) {
            events.push_back(static_cast<uint8_t>(0x90 | (v % channels)));
            events.push_back(static_cast<uint8_t>(36 + (v * 7) % 48));
            events.push_back(100);
        }
        events.push_back(0xFD);
        engine->processEvents(events.data());
    }

    // Lets the attacks and effect tails reach their steady state.
    void settle(int32_t samples) {
        for (int32_t done = 0; done < samples; done += kBlock) {
            engine->render(out.data(), kBlock, nullptr, 0);
        }
    }

    int32_t sounding() const {
        int32_t count = 0;
        for (int32_t v = 0; v < kVoiceCount; ++v) count += engine->voiceChannel[v] >= 0 ? 1 : 0;
        return count;
    }
};

// 64 held voices on 16 channels, each with three oscillators, both filters in
// series and its distortion; every channel's effects and all global effects on.
// "xRealTime" is seconds of sound per second of one core. The argument is the
// mode of filter 1: 6 the ladder low-pass (the costliest filter, bound by the
// latency of its feedback chain), 1 the state-variable low-pass.
void BM_DenseEngine(benchmark::State& state) {
    Bench bench(static_cast<uint8_t>(state.range(0)));
    bench.play(kVoiceCount, kChannelCount);
    bench.settle(kRate);
    for (auto _ : state) {
        bench.engine->render(bench.out.data(), kBlock, nullptr, 0);
        benchmark::DoNotOptimize(bench.out.data());
        benchmark::ClobberMemory();
    }
    const double samples = static_cast<double>(state.iterations()) * kBlock;
    state.counters["xRealTime"] = benchmark::Counter(samples / kRate, benchmark::Counter::kIsRate);
    state.counters["voices"] = bench.sounding();
    state.SetItemsProcessed(static_cast<int64_t>(samples));
}
BENCHMARK(BM_DenseEngine)->ArgName("filter1Mode")->Arg(6)->Arg(1)->Unit(benchmark::kMillisecond);

// The same patch with a given number of held voices, all on one channel, so
// the channel and global chains cost the same in every case. "perVoiceSample"
// is the time per sample and voice; with 0 voices it is the cost of the global
// chain per sample.
void BM_VoiceCost(benchmark::State& state) {
    const int32_t voices = static_cast<int32_t>(state.range(0));
    Bench bench;
    bench.play(voices, 1);
    bench.settle(kRate / 10);
    for (auto _ : state) {
        bench.engine->render(bench.out.data(), kBlock, nullptr, 0);
        benchmark::DoNotOptimize(bench.out.data());
        benchmark::ClobberMemory();
    }
    const double samples = static_cast<double>(state.iterations()) * kBlock;
    state.counters["perVoiceSample"] =
        benchmark::Counter(samples * (voices > 0 ? voices : 1),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["xRealTime"] = benchmark::Counter(samples / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VoiceCost)->Arg(0)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace synth
