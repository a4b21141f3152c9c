// BassBoost cost per stereo frame, with setParams every control frame as the channels do.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "synth/units/BassBoost.h"

#include "UnitBench.h"

namespace synth {
namespace {

void BM_BassBoostFrame(benchmark::State& state) {
    BassBoost boost;
    boost.reset();
    const std::vector<float> in = sineBlock(2 * kFrame, 0.5f, 0.01f);
    std::vector<float> buffer(2 * kFrame);
    for (auto _ : state) {
        boost.setParams(64.0f);
        std::copy(in.begin(), in.end(), buffer.begin());
        boost.render(buffer.data(), kFrame);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state, kFrame, "s/frame");
}
BENCHMARK(BM_BassBoostFrame);

}  // namespace
}  // namespace synth
