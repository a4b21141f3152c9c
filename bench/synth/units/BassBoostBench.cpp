// BassBoost cost per stereo frame, with setParams every control frame as the
// channels do; and the lane kernel's cost per channel frame for several
// channels on the best lane path.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "synth/lanes/Lanes.h"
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
        boost.setParams(64.0f, kShowRates);
        std::copy(in.begin(), in.end(), buffer.begin());
        boost.render(buffer.data(), kFrame);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state, kFrame, "s/frame");
}
BENCHMARK(BM_BassBoostFrame);

void BM_BassBoostLanes(benchmark::State& state) {
    const LaneKernels* kernels = laneKernels();
    const int32_t channels = static_cast<int32_t>(state.range(0));
    if (kernels == nullptr || 2 * channels > kernels->width) {
        state.SkipWithError("no lane path this wide");
        return;
    }
    // Two channels fill SSE2, as the engine does when AVX2 would be half empty.
    if (2 * channels <= 4 && sse2LaneKernels() != nullptr) kernels = sse2LaneKernels();
    const std::vector<float> in = sineBlock(2 * kFrame, 0.5f, 0.01f);
    std::vector<BassBoost> boosts(channels);
    std::vector<std::vector<float>> frames(channels, std::vector<float>(2 * kFrame));
    BassBoost* units[kMaxLanes];
    float* buffers[kMaxLanes];
    for (int32_t k = 0; k < channels; ++k) {
        boosts[k].reset();
        units[k] = &boosts[k];
        buffers[k] = frames[k].data();
    }
    for (auto _ : state) {
        for (int32_t k = 0; k < channels; ++k) {
            boosts[k].setParams(64.0f, kShowRates);
            std::copy(in.begin(), in.end(), frames[k].begin());
        }
        kernels->bassBoosts(units, buffers, channels, kFrame);
        benchmark::ClobberMemory();
    }
    state.SetLabel(kernels->width == 8 ? "avx2" : "sse2");
    reportPerSample(state, static_cast<int64_t>(kFrame) * channels, "s/channelFrame");
}
BENCHMARK(BM_BassBoostLanes)->ArgName("channels")->DenseRange(2, 4);

}  // namespace
}  // namespace synth
