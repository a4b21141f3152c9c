// Oscillator cost per sample for each mode, one control frame per call.
#include <benchmark/benchmark.h>

#include <array>

#include "synth/units/Oscillator.h"

#include "UnitBench.h"

namespace synth {
namespace {

void BM_OscillatorRender(benchmark::State& state) {
    const float mode = static_cast<float>(state.range(0));
    const float flags = static_cast<float>(state.range(1));
    Oscillator osc;
    osc.reset(0);
    osc.keyPitch = 57.0f;
    const float params[kOscParamCount] = {mode, flags, 64.0f, 70.0f, 40.0f, 100.0f};
    osc.setParams(params, kShowRates);
    std::array<float, kFrame> buffer{};
    std::array<float, 2 * kFrame> aux{};
    aux.fill(0.1f);
    for (auto _ : state) {
        buffer.fill(0.01f);
        osc.render(buffer.data(), kFrame, aux.data(), aux.data());
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
    reportPerSample(state, kFrame);
}
// Modes 1..7 (SkewTriangle, Pulse, Sine, Noise, PhaseMod, AuxA, AuxB), plain and ring.
BENCHMARK(BM_OscillatorRender)
    ->ArgNames({"mode", "ring"})
    ->ArgsProduct({{1, 2, 3, 4, 5, 6, 7}, {0, 1}});

void BM_OscillatorSetParams(benchmark::State& state) {
    Oscillator osc;
    osc.reset(0);
    osc.keyPitch = 57.0f;
    float params[kOscParamCount] = {1.0f, 0.0f, 64.0f, 70.0f, 40.0f, 100.0f};
    for (auto _ : state) {
        params[3] = params[3] == 70.0f ? 71.0f : 70.0f;  // keep the pitch changing
        osc.setParams(params, kShowRates);
        benchmark::DoNotOptimize(osc.increment);
    }
    reportPerSample(state, kFrame);  // once per control frame, spread over its samples
}
BENCHMARK(BM_OscillatorSetParams);

}  // namespace
}  // namespace synth
