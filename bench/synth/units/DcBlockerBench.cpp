// DcBlocker cost: one mono control frame (per sample) and one stereo frame block (per frame).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "synth/units/DcBlocker.h"

namespace synth {
namespace {

constexpr int32_t kFrame = 128;

void BM_DcBlockerMono(benchmark::State& state) {
    DcBlocker blocker;
    blocker.reset();
    std::vector<float> in(kFrame);
    for (int32_t i = 0; i < kFrame; ++i) in[i] = 0.3f + 0.001f * static_cast<float>(i);
    std::vector<float> out(kFrame);
    for (auto _ : state) {
        blocker.renderMono(in.data(), out.data(), kFrame);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const double samples = static_cast<double>(state.iterations()) * kFrame;
    state.SetItemsProcessed(static_cast<int64_t>(samples));
    state.counters["s/sample"] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DcBlockerMono);

void BM_DcBlockerStereo(benchmark::State& state) {
    DcBlocker blocker;
    blocker.reset();
    std::vector<float> in(2 * kFrame);
    for (int32_t i = 0; i < 2 * kFrame; ++i) in[i] = 0.3f - 0.002f * static_cast<float>(i);
    std::vector<float> out(2 * kFrame);
    for (auto _ : state) {
        blocker.renderStereo(in.data(), out.data(), kFrame);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    const double frames = static_cast<double>(state.iterations()) * kFrame;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["s/frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DcBlockerStereo);

}  // namespace
}  // namespace synth
