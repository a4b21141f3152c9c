// Envelope cost: one setParams and one tick per control frame, spread over its samples.
#include <benchmark/benchmark.h>

#include "synth/units/Envelope.h"

#include "UnitBench.h"

namespace synth {
namespace {

void BM_EnvelopeFrame(benchmark::State& state) {
    Envelope env;
    env.reset();
    float params[kEnvParamCount] = {20.0f, 60.0f, 90.0f, 66.0f, 50.0f, 128.0f};
    int32_t tickCount = 0;
    for (auto _ : state) {
        params[2] = params[2] == 90.0f ? 91.0f : 90.0f;
        env.setParams(params);
        // Alternate held and released notes so every stage is visited.
        env.tick((tickCount++ & 1023) < 700 ? 1 : 0);
        benchmark::DoNotOptimize(env.output);
    }
    reportPerSample(state, kFrame);
}
BENCHMARK(BM_EnvelopeFrame);

}  // namespace
}  // namespace synth
