// Compressor cost per stereo frame for each detector, with setParams every
// control frame as the channels do.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "synth/units/Compressor.h"

#include "UnitBench.h"

namespace synth {
namespace {

void BM_CompressorFrame(benchmark::State& state) {
    // (mode, stereo) for LinkedPeak, LinkedRms, StereoPeak, StereoRms.
    constexpr float kModes[4][2] = {{1.0f, 0.0f}, {2.0f, 0.0f}, {1.0f, 1.0f}, {2.0f, 1.0f}};
    const auto& mode = kModes[state.range(0)];
    std::vector<float> lines(kCompressorLineFloats);
    std::vector<float> scratch(2 * kFrame);
    Compressor comp;
    comp.attachLines(lines.data());
    comp.reset();
    const float params[kCompressorParamCount] = {mode[0], mode[1], 0.0f,  20.0f, 50.0f,
                                                 100.0f,  30.0f,   60.0f, 70.0f};
    const std::vector<float> in = sineBlock(2 * kFrame, 0.8f, 0.03f);
    std::vector<float> buffer(2 * kFrame);
    for (auto _ : state) {
        comp.setParams(params);
        std::copy(in.begin(), in.end(), buffer.begin());
        comp.render(buffer.data(), kFrame, scratch.data());
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state, kFrame, "s/frame");
}
BENCHMARK(BM_CompressorFrame)->ArgName("detector")->DenseRange(0, 3);

}  // namespace
}  // namespace synth
