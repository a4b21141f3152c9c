// Distortion cost per mode: one setParams and one control frame, mono (per
// sample) and interleaved stereo (per frame).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "synth/units/Distortion.h"

namespace synth {
namespace {

constexpr int32_t kFrame = 128;

std::vector<float> noise(int32_t n) {
    std::mt19937 gen(2);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v) x = dist(gen);
    return v;
}

void BM_DistortionMono(benchmark::State& state) {
    Distortion dist;
    dist.reset();
    float params[kDistParamCount] = {static_cast<float>(state.range(0)), 50.0f, 80.0f, 70.0f};
    const std::vector<float> in = noise(kFrame);
    std::vector<float> buffer(kFrame);
    for (auto _ : state) {
        params[2] = params[2] == 80.0f ? 81.0f : 80.0f;
        dist.setParams(params);
        std::copy(in.begin(), in.end(), buffer.begin());
        dist.renderMono(buffer.data(), kFrame);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    const double samples = static_cast<double>(state.iterations()) * kFrame;
    state.SetItemsProcessed(static_cast<int64_t>(samples));
    state.counters["s/sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Bypass, Saturate, Clip, Crush, Decimate, a state-variable and a ladder filter mode.
BENCHMARK(BM_DistortionMono)->ArgName("mode")->DenseRange(0, 5)->Arg(10);

void BM_DistortionStereo(benchmark::State& state) {
    Distortion dist;
    dist.reset();
    float params[kDistParamCount] = {static_cast<float>(state.range(0)), 50.0f, 80.0f, 70.0f};
    const std::vector<float> in = noise(2 * kFrame);
    std::vector<float> buffer(2 * kFrame);
    for (auto _ : state) {
        params[2] = params[2] == 80.0f ? 81.0f : 80.0f;
        dist.setParams(params);
        std::copy(in.begin(), in.end(), buffer.begin());
        dist.renderStereo(buffer.data(), kFrame);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    const double frames = static_cast<double>(state.iterations()) * kFrame;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["s/frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DistortionStereo)->ArgName("mode")->DenseRange(0, 5)->Arg(10);

}  // namespace
}  // namespace synth
