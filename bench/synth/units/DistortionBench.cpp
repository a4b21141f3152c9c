// Distortion cost per mode: one setParams and one control frame, mono (per
// sample) and interleaved stereo (per frame).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "synth/units/Distortion.h"

#include "UnitBench.h"

namespace synth {
namespace {

void BM_DistortionMono(benchmark::State& state) {
    Distortion dist;
    dist.reset();
    float params[kDistParamCount] = {static_cast<float>(state.range(0)), 50.0f, 80.0f, 70.0f};
    const std::vector<float> in = noiseBlock(kFrame, 2);
    std::vector<float> buffer(kFrame);
    for (auto _ : state) {
        // The third parameter flips between 80 and 81 on every pass, so each setParams call gets a
        // value different from the previous call's, as a moving control would.
        params[2] = params[2] == 80.0f ? 81.0f : 80.0f;
        dist.setParams(params, kShowRates);
        // The input is copied back each pass because renderMono works in place on the buffer.
        std::copy(in.begin(), in.end(), buffer.begin());
        dist.renderMono(buffer.data(), kFrame);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    // Cost is reported per mono sample, kFrame per iteration.
    reportPerSample(state, kFrame);
}
// Bypass, Saturate, Clip, Crush, Decimate, a state-variable and a ladder filter mode.
BENCHMARK(BM_DistortionMono)->ArgName("mode")->DenseRange(0, 5)->Arg(10);

void BM_DistortionStereo(benchmark::State& state) {
    Distortion dist;
    dist.reset();
    float params[kDistParamCount] = {static_cast<float>(state.range(0)), 50.0f, 80.0f, 70.0f};
    // Interleaved stereo needs 2 * kFrame floats; the same seed as the mono case keeps the two
    // comparable.
    const std::vector<float> in = noiseBlock(2 * kFrame, 2);
    std::vector<float> buffer(2 * kFrame);
    for (auto _ : state) {
        params[2] = params[2] == 80.0f ? 81.0f : 80.0f;
        dist.setParams(params, kShowRates);
        std::copy(in.begin(), in.end(), buffer.begin());
        dist.renderStereo(buffer.data(), kFrame);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    // Reported per stereo frame, so this figure and the mono per-sample figure each cover kFrame
    // steps.
    reportPerSample(state, kFrame, "s/frame");
}
BENCHMARK(BM_DistortionStereo)->ArgName("mode")->DenseRange(0, 5)->Arg(10);

}  // namespace
}  // namespace synth
