// VoiceFilter cost per mode: one setParams and one mono control frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "synth/units/VoiceFilter.h"

namespace synth {
namespace {

constexpr int32_t kFrame = 128;

std::vector<float> noise(int32_t n) {
    std::mt19937 gen(1);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v) x = dist(gen);
    return v;
}

void BM_VoiceFilterFrame(benchmark::State& state) {
    VoiceFilter filter;
    filter.reset();
    float params[kFilterParamCount] = {static_cast<float>(state.range(0)), 90.0f, 60.0f};
    const std::vector<float> in = noise(kFrame);
    std::vector<float> out(kFrame);
    for (auto _ : state) {
        params[1] = params[1] == 90.0f ? 91.0f : 90.0f;
        filter.setParams(params);
        filter.render(in.data(), out.data(), kFrame);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const double samples = static_cast<double>(state.iterations()) * kFrame;
    state.SetItemsProcessed(static_cast<int64_t>(samples));
    state.counters["s/sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Bypass, LowPass, BandPass, HighPass, Notch, Peak, LadderLowPass, LadderHighPass.
BENCHMARK(BM_VoiceFilterFrame)->ArgName("mode")->DenseRange(0, 7);

}  // namespace
}  // namespace synth
