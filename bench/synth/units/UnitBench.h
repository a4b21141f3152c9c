// Helpers shared by the unit benchmarks: the control frame they render, fixed
// test signals (seeded noise, sine) and the report of cost per sample or frame,
// so every unit's numbers are measured and named the same way.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "synth/units/RateConstants.h"

namespace synth {

// One control frame at 44100 Hz: the block size the channels render with.
inline constexpr int32_t kFrame = 128;
// The rate constants of 44100 Hz, which the units derive their coefficients from.
inline const RateConstants kShowRates = RateConstants::compute(44100.0f);

// n uniform values in -1..1; a fixed seed keeps runs comparable.
inline std::vector<float> noiseBlock(int32_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(static_cast<size_t>(n));
    for (float& x : v) x = dist(gen);
    return v;
}

// n values of amplitude * sin(step * i).
inline std::vector<float> sineBlock(int32_t n, float amplitude, float step) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) v[i] = amplitude * std::sin(step * static_cast<float>(i));
    return v;
}

// Reports items processed and the time per item as counterName, for a benchmark
// that handles samplesPerIteration samples (or stereo frames) per iteration.
inline void reportPerSample(benchmark::State& state, int64_t samplesPerIteration,
                            const char* counterName = "s/sample") {
    const double samples =
        static_cast<double>(state.iterations()) * static_cast<double>(samplesPerIteration);
    state.SetItemsProcessed(static_cast<int64_t>(samples));
    state.counters[counterName] =
        benchmark::Counter(samples, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace synth
