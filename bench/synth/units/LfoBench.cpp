// Lfo cost per shape: one setParams and one tick per control frame, spread over its samples.
#include <benchmark/benchmark.h>

#include "synth/units/Lfo.h"

#include "UnitBench.h"

namespace synth {
namespace {

void BM_LfoFrame(benchmark::State& state) {
    Lfo lfo;
    lfo.reset(1u);
    float params[kLfoParamCount] = {
        static_cast<float>(state.range(0)), 1.0f, 0.0f, 90.0f, 10.0f, 2.0f, 100.0f};
    for (auto _ : state) {
        params[3] = params[3] == 90.0f ? 91.0f : 90.0f;
        lfo.setParams(params);
        lfo.tick();
        benchmark::DoNotOptimize(lfo.output);
    }
    reportPerSample(state, kFrame);
}
// Saw, Triangle, Square, Sine, SampleHold.
BENCHMARK(BM_LfoFrame)->ArgName("shape")->DenseRange(0, 4);

}  // namespace
}  // namespace synth
