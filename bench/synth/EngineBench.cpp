// Cost of the whole engine: the dense worst case against real time, and the
// cost of one voice.
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

#include "synth/SynthEngine.h"
#include "synth/lanes/Lanes.h"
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
        for (int32_t v = 0; v < kVoiceCount; ++v)
            count += engine->inspect().voiceChannel[v] >= 0 ? 1 : 0;
        return count;
    }
};

// Runs the benchmark loop on two identical engines, one on the best lane path
// and one on the scalar reference path, a block each in turn, so both see the
// same machine load. Returns the CPU seconds of each.
struct PathSeconds {
    double lanes = 0.0;
    double scalar = 0.0;
};

double renderBlock(Bench& bench, LanePath path) {
    setLanePath(path);
    const std::clock_t start = std::clock();
    bench.engine->render(bench.out.data(), kBlock, nullptr, 0);
    benchmark::DoNotOptimize(bench.out.data());
    benchmark::ClobberMemory();
    return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

PathSeconds runBothPaths(benchmark::State& state, Bench& lanes, Bench& scalar) {
    PathSeconds seconds;
    for (auto _ : state) {
        const double laneSeconds = renderBlock(lanes, bestLanePath());
        seconds.lanes += laneSeconds;
        seconds.scalar += renderBlock(scalar, LanePath::Scalar);
        state.SetIterationTime(laneSeconds);
    }
    setLanePath(bestLanePath());
    state.SetLabel(lanePathName(bestLanePath()));
    return seconds;
}

// 64 held voices on 16 channels, each with three oscillators, both filters in
// series and its distortion; every channel's effects and all global effects on.
// "xRealTime" is seconds of sound per CPU second on the best lane path (the
// label), "scalarXRealTime" the same on the scalar path in the same run, and
// "speedup" their ratio. The argument is the mode of filter 1: 6 the ladder
// low-pass (the costliest filter, bound by the latency of its feedback
// chain), 1 the state-variable low-pass.
void BM_DenseEngine(benchmark::State& state) {
    const auto mode = static_cast<uint8_t>(state.range(0));
    Bench lanes(mode);
    Bench scalar(mode);
    for (Bench* bench : {&lanes, &scalar}) {
        bench->play(kVoiceCount, kChannelCount);
        bench->settle(kRate);
    }
    const PathSeconds seconds = runBothPaths(state, lanes, scalar);
    const double audio = static_cast<double>(state.iterations()) * kBlock / kRate;
    state.counters["xRealTime"] = audio / seconds.lanes;
    state.counters["scalarXRealTime"] = audio / seconds.scalar;
    state.counters["speedup"] = seconds.scalar / seconds.lanes;
    state.counters["voices"] = lanes.sounding();
}
BENCHMARK(BM_DenseEngine)
    ->ArgName("filter1Mode")
    ->Arg(6)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The dense case on the best lane path alone, without the scalar reference
// beside it, for a profiler: perf record on this case shows where the lane
// path spends its time (see the README's benchmark section).
void BM_DenseEngineLanesOnly(benchmark::State& state) {
    Bench lanes(static_cast<uint8_t>(state.range(0)));
    setLanePath(bestLanePath());
    lanes.play(kVoiceCount, kChannelCount);
    lanes.settle(kRate);
    for (auto _ : state) {
        lanes.engine->render(lanes.out.data(), kBlock, nullptr, 0);
        benchmark::DoNotOptimize(lanes.out.data());
        benchmark::ClobberMemory();
    }
    state.SetLabel(lanePathName(bestLanePath()));
    state.counters["xRealTime"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DenseEngineLanesOnly)
    ->ArgName("filter1Mode")
    ->Arg(6)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

// The same patch with a given number of held voices, all on one channel, so
// the channel and global chains cost the same in every case. "perVoiceSample"
// is the CPU time per sample and voice on the best lane path,
// "scalarPerVoiceSample" on the scalar path in the same run; with 0 voices
// both are the cost of the global chain per sample.
void BM_VoiceCost(benchmark::State& state) {
    const int32_t voices = static_cast<int32_t>(state.range(0));
    Bench lanes;
    Bench scalar;
    for (Bench* bench : {&lanes, &scalar}) {
        bench->play(voices, 1);
        bench->settle(kRate / 10);
    }
    const PathSeconds seconds = runBothPaths(state, lanes, scalar);
    const double voiceSamples =
        static_cast<double>(state.iterations()) * kBlock * (voices > 0 ? voices : 1);
    state.counters["perVoiceSample"] = seconds.lanes / voiceSamples * 1e9;
    state.counters["scalarPerVoiceSample"] = seconds.scalar / voiceSamples * 1e9;
    state.counters["speedup"] = seconds.scalar / seconds.lanes;
}
BENCHMARK(BM_VoiceCost)
    ->Arg(0)
    ->Arg(1)
    ->Arg(16)
    ->Arg(64)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace synth
