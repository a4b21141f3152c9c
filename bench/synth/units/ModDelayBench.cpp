// ModDelay cost per stereo frame: the channel chorus in place (setParams every
// control frame, as channels do) and the global echo from the send bus.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "synth/units/ModDelay.h"

namespace synth {
namespace {

constexpr int32_t kFrame = 128;

void reportFrames(benchmark::State& state) {
    const double frames = static_cast<double>(state.iterations()) * kFrame;
    state.SetItemsProcessed(static_cast<int64_t>(frames));
    state.counters["s/frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ModDelayChorus(benchmark::State& state) {
    std::vector<float> left(kChorusLineMask + 1);
    std::vector<float> right(kChorusLineMask + 1);
    ModDelay chorus;
    chorus.attachLines(left.data(), right.data(), kChorusLineMask);
    chorus.reset();
    float params[kModDelayParamCount] = {90.0f, 70.0f, 20.0f, 22.0f, 80.0f, 60.0f, 96.0f};
    std::vector<float> in(2 * kFrame);
    for (int32_t i = 0; i < 2 * kFrame; ++i) in[i] = std::sin(0.05f * static_cast<float>(i));
    std::vector<float> buffer(2 * kFrame);
    for (auto _ : state) {
        chorus.setParams(params);
        std::copy(in.begin(), in.end(), buffer.begin());
        chorus.renderInPlace(buffer.data(), kFrame);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    reportFrames(state);
}
BENCHMARK(BM_ModDelayChorus);

void BM_ModDelayEcho(benchmark::State& state) {
    std::vector<float> left(kEchoLineMask + 1);
    std::vector<float> right(kEchoLineMask + 1);
    ModDelay echo;
    echo.attachLines(left.data(), right.data(), kEchoLineMask);
    echo.reset();
    const float params[kModDelayParamCount] = {100.0f, 80.0f, 62.0f, 66.0f, 0.0f, 0.0f, 64.0f};
    echo.setParams(params);
    std::vector<float> send(kFrame);
    for (int32_t i = 0; i < kFrame; ++i) send[i] = std::sin(0.07f * static_cast<float>(i));
    std::vector<float> mix(2 * kFrame, 0.0f);
    for (auto _ : state) {
        echo.renderSend(send.data(), mix.data(), kFrame);
        benchmark::DoNotOptimize(mix.data());
        benchmark::ClobberMemory();
    }
    reportFrames(state);
}
BENCHMARK(BM_ModDelayEcho);

}  // namespace
}  // namespace synth
