// The filter kernels against VoiceFilter::render, for every render mode in the
// mode table and every kernel table this processor runs: a full batch of one
// mode, and a batch with every lane in another mode. A mode the lanes did not
// know would come out silent or wrong here.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "synth/lanes/Lanes.h"
#include "synth/units/VoiceFilter.h"
#include "tests/synth/units/UnitRates.h"

namespace synth {
namespace {

constexpr int32_t kSamples = 200;

struct Batch {
    VoiceFilter filters[kMaxLanes];
    std::vector<float> in[kMaxLanes];
    std::vector<float> out[kMaxLanes];
};

// Lane j in render mode modes[j], random coefficients and running state in
// both families, random input.
Batch makeBatch(const int32_t* modes, int32_t lanes, std::mt19937& gen) {
    std::uniform_real_distribution<float> param(0.0f, 128.0f);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    Batch b;
    for (int32_t j = 0; j < lanes; ++j) {
        VoiceFilter& f = b.filters[j];
        // Both families' coefficients: a state-variable and a ladder update.
        const float stateVariable[kFilterParamCount] = {1.0f, param(gen), param(gen)};
        const float ladder[kFilterParamCount] = {6.0f, param(gen), param(gen)};
        f.setParams(stateVariable, kShowRates);
        f.setParams(ladder, kShowRates);
        f.mode = modes[j];
        for (float* state : {&f.stateVariable.low, &f.stateVariable.band, &f.ladder.xPrev,
                             &f.ladder.y1, &f.ladder.y2, &f.ladder.y3, &f.ladder.y4})
            *state = 0.1f * sample(gen);
        b.in[j].resize(kSamples);
        for (float& x : b.in[j]) x = sample(gen);
        b.out[j].assign(kSamples, 0.0f);
    }
    return b;
}

void expectSameBits(const Batch& lanes, const Batch& scalar, int32_t count, const char* what) {
    for (int32_t j = 0; j < count; ++j) {
        SCOPED_TRACE(testing::Message()
                     << what << ", lane " << j << ", mode " << scalar.filters[j].mode);
        EXPECT_EQ(0,
                  std::memcmp(lanes.out[j].data(), scalar.out[j].data(), kSamples * sizeof(float)));
        EXPECT_EQ(0, std::memcmp(&lanes.filters[j], &scalar.filters[j], sizeof(VoiceFilter)));
    }
}

void renderScalar(Batch& b, int32_t lanes) {
    for (int32_t j = 0; j < lanes; ++j)
        b.filters[j].render(b.in[j].data(), b.out[j].data(), kSamples);
}

void renderLanes(const LaneKernels& kernels, Batch& b, int32_t lanes, bool mixed) {
    VoiceFilter* filters[kMaxLanes];
    const float* in[kMaxLanes];
    float* out[kMaxLanes];
    for (int32_t j = 0; j < lanes; ++j) {
        filters[j] = &b.filters[j];
        in[j] = b.in[j].data();
        out[j] = b.out[j].data();
    }
    if (mixed) {
        kernels.mixedFilters(filters, in, out, lanes, kSamples);
    } else {
        kernels.filters(filters[0]->mode, filters, in, out, lanes, kSamples);
    }
}

TEST(FilterLanesTest, EveryModeInEveryKernelGivesTheScalarBits) {
    const LaneKernels* tables[] = {sse2LaneKernels(), avx2LaneKernels(), avx2NarrowLaneKernels(),
                                   avx512LaneKernels(), avx512NarrowLaneKernels()};
    const bool runs[] = {bestLanePath() >= LanePath::Sse2, bestLanePath() >= LanePath::Avx2,
                         bestLanePath() >= LanePath::Avx2, bestLanePath() >= LanePath::Avx512,
                         bestLanePath() >= LanePath::Avx512};
    std::mt19937 gen(1234);
    // The same batch twice, one through the kernel, one through render.
    auto compare = [&](const LaneKernels& kernels, const int32_t* modes, bool mixed) {
        const uint32_t seed = gen();
        std::mt19937 a(seed), b(seed);
        Batch lanes = makeBatch(modes, kernels.width, a);
        Batch scalar = makeBatch(modes, kernels.width, b);
        renderLanes(kernels, lanes, kernels.width, mixed);
        renderScalar(scalar, kernels.width);
        expectSameBits(lanes, scalar, kernels.width, mixed ? "mixed kernel" : "one-mode kernel");
    };
    for (int32_t t = 0; t < 5; ++t) {
        if (tables[t] == nullptr || !runs[t]) continue;
        const int32_t width = tables[t]->width;
        for (FilterMode mode : kFilterModes) {
            // One mode in every lane, through its own kernel (Bypass has none).
            int32_t modes[kMaxLanes];
            for (int32_t j = 0; j < width; ++j) modes[j] = static_cast<int32_t>(mode);
            if (mode != FilterMode::Bypass) compare(*tables[t], modes, false);
            // Each lane in another mode, starting from this one, through the mixed kernel.
            for (int32_t j = 0; j < width; ++j)
                modes[j] = (static_cast<int32_t>(mode) + j) % kFilterModeCount;
            compare(*tables[t], modes, true);
        }
    }
}

}  // namespace
}  // namespace synth
