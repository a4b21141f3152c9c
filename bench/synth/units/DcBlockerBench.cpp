// DcBlocker cost: one mono control frame (per sample), one stereo frame block
// (per frame), and the lane kernel's stereo blocks for several channels (per
// channel frame, on the best lane path; compare with the stereo figure).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "synth/lanes/Lanes.h"
#include "synth/units/DcBlocker.h"

#include "UnitBench.h"

namespace synth {
namespace {

void BM_DcBlockerMono(benchmark::State& state) {
    DcBlocker blocker;
    blocker.coefs.pole = kShowRates.dcCoef;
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
    blocker.coefs.pole = kShowRates.dcCoef;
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

void BM_DcBlockerStereoLanes(benchmark::State& state) {
    const LaneKernels* kernels = laneKernels();
    const int32_t channels = static_cast<int32_t>(state.range(0));
    if (kernels == nullptr || 2 * channels > kernels->width) {
        state.SkipWithError("no lane path this wide");
        return;
    }
    // Two channels fill SSE2, as the engine does when AVX2 would be half empty.
    if (2 * channels <= 4 && sse2LaneKernels() != nullptr) kernels = sse2LaneKernels();
    std::vector<DcBlocker> blockers(channels);
    for (DcBlocker& blocker : blockers) blocker.coefs.pole = kShowRates.dcCoef;
    std::vector<std::vector<float>> frames;
    DcBlocker* units[kMaxLanes];
    float* buffers[kMaxLanes];
    for (int32_t k = 0; k < channels; ++k) {
        blockers[k].reset();
        frames.push_back(noiseBlock(2 * kFrame, 7u + static_cast<uint32_t>(k)));
        units[k] = &blockers[k];
        buffers[k] = frames[k].data();
    }
    for (auto _ : state) {
        kernels->stereoDcBlockers(units, buffers, channels, kFrame);
        benchmark::ClobberMemory();
    }
    state.SetLabel(kernels->width == 8 ? "avx2" : "sse2");
    reportPerSample(state, static_cast<int64_t>(kFrame) * channels, "s/channelFrame");
}
BENCHMARK(BM_DcBlockerStereoLanes)->ArgName("channels")->DenseRange(2, 4);

}  // namespace
}  // namespace synth
