// Reverb cost: one control frame of mono send into the stereo main mix, per frame.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "synth/units/Reverb.h"

namespace synth {
namespace {

constexpr int32_t kFrame = 128;

void BM_ReverbFrame(benchmark::State& state) {
    std::vector<float> lines(kReverbLineFloats);
    Reverb reverb;
    reverb.attachLines(lines.data());
    reverb.reset();
    const float params[kReverbParamCount] = {90.0f, 100.0f, 10.0f, 100.0f};
    reverb.setParams(params);
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> send(kFrame);
    for (float& x : send) x = dist(gen);
    std::vector<float> mix(2 * kFrame, 0.0f);
    for (auto _ : state) {
        reverb.render(send.data(), mix.data(), kFrame);
        benchmark::DoNotOptimize(mix.data());
        benchmark::ClobberMemory();
    }
    const double frames = static_cast<double>(state.iterations()) * kFrame;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["s/frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReverbFrame);

}  // namespace
}  // namespace synth
