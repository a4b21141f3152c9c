// DcBlocker cost: one mono control frame (per sample) and one stereo frame block (per frame).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "synth/units/DcBlocker.h"

#include "UnitBench.h"

namespace synth {
namespace {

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
    reportPerSample(state, kFrame);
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
    reportPerSample(state, kFrame, "s/frame");
}
BENCHMARK(BM_DcBlockerStereo);

}  // namespace
}  // namespace synth
