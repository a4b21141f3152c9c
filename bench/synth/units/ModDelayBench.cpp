// ModDelay cost per stereo frame: the channel chorus in place (setParams every
// control frame, as channels do) and the global echo from the send bus.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "synth/units/ModDelay.h"

#include "UnitBench.h"

namespace synth {
namespace {

void BM_ModDelayChorus(benchmark::State& state) {
    // Each line holds kChorusLineMask + 1 floats, and attachLines is given the mask itself.
    std::vector<float> left(kChorusLineMask + 1);
    std::vector<float> right(kChorusLineMask + 1);
    ModDelay chorus;
    chorus.attachLines(left.data(), right.data(), kChorusLineMask);
    chorus.reset();
    // Unlike the echo, the chorus gets setParams inside the loop on every control frame, as the
    // channels do.
    float params[kModDelayParamCount] = {90.0f, 70.0f, 20.0f, 22.0f, 80.0f, 60.0f, 96.0f};
    const std::vector<float> in = sineBlock(2 * kFrame, 1.0f, 0.05f);
    std::vector<float> buffer(2 * kFrame);
    for (auto _ : state) {
        chorus.setParams(params, kShowRates);
        std::copy(in.begin(), in.end(), buffer.begin());
        // renderInPlace overwrites the buffer, which is why the sine input is copied back before
        // each pass.
        chorus.renderInPlace(buffer.data(), kFrame);
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state, kFrame, "s/frame");
}
BENCHMARK(BM_ModDelayChorus);

void BM_ModDelayEcho(benchmark::State& state) {
    std::vector<float> left(kEchoLineMask + 1);
    std::vector<float> right(kEchoLineMask + 1);
    ModDelay echo;
    echo.attachLines(left.data(), right.data(), kEchoLineMask);
    echo.reset();
    // The echo's parameters are set once, before the loop, so only renderSend is timed here.
    const float params[kModDelayParamCount] = {100.0f, 80.0f, 62.0f, 66.0f, 0.0f, 0.0f, 64.0f};
    echo.setParams(params, kShowRates);
    const std::vector<float> send = sineBlock(kFrame, 1.0f, 0.07f);
    // The stereo mix starts at zero and is never cleared between passes; renderSend takes the mono
    // send of kFrame samples and writes 2 * kFrame interleaved floats into it.
    std::vector<float> mix(2 * kFrame, 0.0f);
    for (auto _ : state) {
        echo.renderSend(send.data(), mix.data(), kFrame);
        benchmark::DoNotOptimize(mix.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state, kFrame, "s/frame");
}
BENCHMARK(BM_ModDelayEcho);

}  // namespace
}  // namespace synth
