// Reverb cost: one control frame of mono send into the stereo main mix, per frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "synth/units/Reverb.h"

#include "UnitBench.h"

namespace synth {
namespace {

void BM_ReverbFrame(benchmark::State& state) {
    std::vector<float> lines(kReverbLineFloats);
    Reverb reverb;
    reverb.attachLines(lines.data());
    reverb.reset();
    const float params[kReverbParamCount] = {90.0f, 100.0f, 10.0f, 100.0f};
    reverb.setParams(params, kShowRates);
    const std::vector<float> send = noiseBlock(kFrame, 3);
    std::vector<float> mix(2 * kFrame, 0.0f);
    for (auto _ : state) {
        reverb.render(send.data(), mix.data(), kFrame);
        benchmark::DoNotOptimize(mix.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state, kFrame, "s/frame");
}
BENCHMARK(BM_ReverbFrame);

}  // namespace
}  // namespace synth
