// BassBoost cost per stereo frame, with setParams every control frame as the channels do.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "synth/units/BassBoost.h"

namespace synth {
namespace {

constexpr int32_t kFrame = 128;

void BM_BassBoostFrame(benchmark::State& state) {
    BassBoost boost;
    boost.reset();
    std::vector<float> in(2 * kFrame);
    for (int32_t i = 0; i < 2 * kFrame; ++i) in[i] = 0.5f * std::sin(0.01f * static_cast<float>(i));
    std::vector<float> buffer(2 * kFrame);
    for (auto _ : state) {
        boost.setParams(64.0f);
        std::copy(in.begin(), in.end(), buffer.begin());
        boost.render(buffer.data(), kFrame);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    const double frames = static_cast<double>(state.iterations()) * kFrame;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["s/frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BassBoostFrame);

}  // namespace
}  // namespace synth
