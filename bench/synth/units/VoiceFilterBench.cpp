// VoiceFilter cost per mode: one setParams and one mono control frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "synth/units/VoiceFilter.h"

#include "UnitBench.h"

namespace synth {
namespace {

void BM_VoiceFilterFrame(benchmark::State& state) {
    VoiceFilter filter;
    filter.reset();
    float params[kFilterParamCount] = {static_cast<float>(state.range(0)), 90.0f, 60.0f};
    const std::vector<float> in = noiseBlock(kFrame, 1);
    std::vector<float> out(kFrame);
    for (auto _ : state) {
        params[1] = params[1] == 90.0f ? 91.0f : 90.0f;
        filter.setParams(params, kShowRates);
        filter.render(in.data(), out.data(), kFrame);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state, kFrame);
}
// Bypass, LowPass, BandPass, HighPass, Notch, Peak, LadderLowPass, LadderHighPass.
BENCHMARK(BM_VoiceFilterFrame)->ArgName("mode")->DenseRange(0, 7);

}  // namespace
}  // namespace synth
