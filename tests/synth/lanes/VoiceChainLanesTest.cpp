// The voice chain kernel against the units' own renders, one voice at a time:
// every lane's output and every unit's state must come out bit for bit the same.
#include "synth/lanes/VoiceChainLanes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "synth/units/RateConstants.h"
#include "tests/synth/units/UnitRates.h"

namespace synth {
namespace {

// One voice's configuration for makeVoice: the two modes and distortionMode go into the first slot
// of their units' parameter arrays, and noiseFlags, when not negative, goes into the second slot
// of the noise oscillator's.
struct ChainSetup {
    float firstMode;
    float secondMode;
    VoiceChainRouting routing;
    float distortionMode;
    float noiseFlags;  // -1: no noise oscillator; else its flags (1 rings)
};

// Voices the kernel takes: every first-filter mode, state-variable and bypass
// second filters, the three routings, bypass, saturate and clip, with and
// without a noise oscillator (adding or ringing). Modes 9 and 14 wrap to
// render modes 1 and 6.
const ChainSetup kSetups[] = {
    {6, 3, VoiceChainRouting::Parallel, 1, 0},   {1, 5, VoiceChainRouting::Serial, 1, -1},
    {2, 0, VoiceChainRouting::Single, 0, -1},    {7, 4, VoiceChainRouting::Serial, 2, 1},
    {0, 2, VoiceChainRouting::Parallel, 2, -1},  {3, 1, VoiceChainRouting::Serial, 0, 0},
    {9, 6, VoiceChainRouting::Single, 1, -1},    {5, 0, VoiceChainRouting::Serial, 1, 0},
    {14, 1, VoiceChainRouting::Parallel, 0, -1}, {4, 3, VoiceChainRouting::Single, 2, 1},
};

// Every unit of one voice is held by value, plus the buffer it renders in place, so copying a
// vector of voices gives the kernel its own buffers and units that start from the same values as
// the reference.
struct Voice {
    Oscillator noise;
    bool hasNoise = false;
    VoiceFilter first;
    VoiceFilter second;
    Distortion distortion;
    DcBlocker dcBlocker;
    VoiceChainRouting routing = VoiceChainRouting::Single;
    float firstGain = 0.0f;
    float secondGain = 0.0f;
    float amplitude = 0.0f;
    float amplitudeStep = 0.0f;
    std::vector<float> buffer;
};

// Draws every random value from gen in a fixed order, so the voice depends only on the setup, the
// generator state and n; parameters fall in 0 to 128, and samples and states in -1 to 1.
Voice makeVoice(const ChainSetup& setup, std::mt19937& gen, int32_t n) {
    std::uniform_real_distribution<float> param(0.0f, 128.0f);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    Voice v;
    const float first[kFilterParamCount] = {setup.firstMode, param(gen), param(gen)};
    const float second[kFilterParamCount] = {setup.secondMode, param(gen), param(gen)};
    v.first.setParams(first, kShowRates);
    v.second.setParams(second, kShowRates);
    // Running states that are not zero, in both families.
    v.first.stateVariable.low = sample(gen), v.first.stateVariable.band = sample(gen),
    v.first.ladder.y4 = 0.1f * sample(gen);
    // As on the line above, the comma operator sequences these assignments left to right, so the
    // draws from gen, and with them the voice, come out in the same order on every build.
    v.second.stateVariable.low = sample(gen), v.second.stateVariable.band = sample(gen),
    v.second.ladder.y2 = sample(gen);
    const float shape[kDistParamCount] = {setup.distortionMode, param(gen), param(gen), param(gen)};
    v.distortion.setParams(shape, kShowRates);
    // A nonzero left-channel DC blocker history checks that the kernel starts from the same
    // history renderMono does and leaves the same one behind.
    v.dcBlocker.coefs.pole = kShowRates.dcCoef;
    v.dcBlocker.state.left.xPrev = sample(gen);
    v.dcBlocker.state.left.yPrev = sample(gen);
    v.routing = setup.routing;
    v.hasNoise = setup.noiseFlags >= 0.0f;
    if (v.hasNoise) {
        v.noise.reset(2);
        // keyPitch lands between 40 and 72, since param / 4 lies in 0 to 32.
        v.noise.keyPitch = 40.0f + param(gen) / 4.0f;
        const float noise[kOscParamCount] = {4.0f,  setup.noiseFlags, 64.0f,
                                             64.0f, param(gen),       param(gen)};
        v.noise.setParams(noise, kShowRates);
        v.noise.noiseState.low = sample(gen);
        v.noise.noiseState.band = sample(gen);
        v.noise.phase = 12345u;
    }
    // Both gains lie in -1 to 1 and matter only to the Parallel routing in renderReference.
    v.firstGain = sample(gen);
    v.secondGain = sample(gen);
    v.amplitude = 0.5f * (sample(gen) + 1.0f);
    // Over n samples the ramp moves by at most 1 either way: with n = 140 and a draw of 0.7 the
    // step is 0.005, so the amplitude rises by 0.7 across the block.
    v.amplitudeStep = sample(gen) / static_cast<float>(n);
    v.buffer.resize(static_cast<size_t>(n));
    for (float& x : v.buffer) x = sample(gen);
    return v;
}

// What the engine's one-voice-at-a-time path does.
void renderReference(Voice& v, int32_t n) {
    float* voice = v.buffer.data();
    // The noise oscillator renders into the voice buffer first, so the filters then work on its
    // result.
    if (v.hasNoise) v.noise.render(voice, n);
    // Scratch for the second filter's output, used only when the routing is Parallel.
    std::vector<float> second(static_cast<size_t>(n));
    if (v.routing == VoiceChainRouting::Single) {
        v.first.render(voice, voice, n);
    } else if (v.routing == VoiceChainRouting::Parallel) {
        // The second filter reads the voice before the first one overwrites it in place; the other
        // order would feed the second filter the first one's output.
        v.second.render(voice, second.data(), n);
        v.first.render(voice, voice, n);
        for (int32_t i = 0; i < n; ++i)
            voice[i] = voice[i] * v.firstGain + second[i] * v.secondGain;
    } else {
        // Serial: the second filter works on the first one's output, both in place.
        v.first.render(voice, voice, n);
        v.second.render(voice, voice, n);
    }
    // Distortion and the DC blocker run after any routing and before the amplitude ramp.
    v.distortion.renderMono(voice, n);
    v.dcBlocker.renderMono(voice, voice, n);
    // The amplitude ramp, as the voice mixes itself into its channel.
    for (int32_t i = 0; i < n; ++i) {
        // Sample i is scaled by the starting amplitude plus i steps; the amplitude left after the
        // loop, start plus n steps, is the value the test compares with the kernel's.
        voice[i] = voice[i] * v.amplitude;
        v.amplitude += v.amplitudeStep;
    }
}

// Compares raw bytes, so it is stricter than ==: 0.0 and -0.0, or two NaNs with different bits,
// count as different.
template <class T>
bool sameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

TEST(VoiceChainLanesTest, EveryLaneGivesTheBitsOfItsUnitsRenderedAlone) {
    // An AVX-512 machine also runs the AVX2 tables; a table the machine cannot run becomes nullptr
    // and is skipped below.
    const bool avx2 = bestLanePath() == LanePath::Avx2 || bestLanePath() == LanePath::Avx512;
    const bool avx512 = bestLanePath() == LanePath::Avx512;
    for (const LaneKernels* kernels :
         {sse2LaneKernels(), avx2 ? avx2LaneKernels() : nullptr,
          avx2 ? avx2NarrowLaneKernels() : nullptr, avx512 ? avx512LaneKernels() : nullptr,
          avx512 ? avx512NarrowLaneKernels() : nullptr}) {
        if (kernels == nullptr) continue;
        // Past the width, two groups of lanes run side by side.
        for (int32_t lanes = 1; lanes <= 2 * kernels->width; ++lanes) {
            for (int32_t n : {1, 2, 3, 140, 300}) {
                SCOPED_TRACE(testing::Message() << "width " << kernels->width << ", " << lanes
                                                << " lanes, " << n << " samples");
                // The seed depends only on lanes and n, so every combination is reproducible: 2
                // lanes of 3 samples use 97 * 2 + 3 = 197.
                std::mt19937 gen(static_cast<uint32_t>(97 * lanes + n));
                std::vector<Voice> reference;
                for (int32_t j = 0; j < lanes; ++j) {
                    // Offsetting by n rotates which setups land in which lanes: with n = 3, lane 0
                    // gets kSetups[3]; with n = 140, it gets kSetups[0], since 140 % 10 = 0.
                    const ChainSetup& setup = kSetups[(j + n) % std::size(kSetups)];
                    reference.push_back(makeVoice(setup, gen, n));
                    // Every setup in kSetups must be one the kernel takes; ASSERT_TRUE ends the
                    // whole test at the first that is not.
                    ASSERT_TRUE(voiceChainTakes(reference.back().second, setup.routing,
                                                reference.back().distortion));
                }
                // The copy is taken before either render, so both sets of units start from
                // identical state.
                std::vector<Voice> lane = reference;
                // The chain entries point into lane's elements, so lane must not grow or shrink
                // after this loop, or the pointers would dangle.
                std::vector<VoiceChainLane> chain;
                for (Voice& v : lane) {
                    // A voice without noise passes nullptr; the amplitude goes by pointer so the
                    // kernel's updated value lands in lane, while the gains and step go by value.
                    chain.push_back(VoiceChainLane{v.hasNoise ? &v.noise : nullptr, &v.first,
                                                   &v.second, v.routing, v.firstGain, v.secondGain,
                                                   &v.distortion, &v.dcBlocker, &v.amplitude,
                                                   v.amplitudeStep, v.buffer.data()});
                }
                for (Voice& v : reference) renderReference(v, n);
                // One call renders every lane, set against the reference's voice-by-voice renders
                // above.
                kernels->voiceChains(chain.data(), lanes, n);
                for (int32_t j = 0; j < lanes; ++j) {
                    SCOPED_TRACE(testing::Message() << "lane " << j);
                    // A differing buffer stops the whole test here, before the unit states are
                    // compared.
                    ASSERT_EQ(std::memcmp(lane[j].buffer.data(), reference[j].buffer.data(),
                                          sizeof(float) * static_cast<size_t>(n)),
                              0);
                    EXPECT_TRUE(sameBytes(lane[j].first, reference[j].first));
                    EXPECT_TRUE(sameBytes(lane[j].second, reference[j].second));
                    EXPECT_TRUE(sameBytes(lane[j].distortion, reference[j].distortion));
                    EXPECT_TRUE(sameBytes(lane[j].dcBlocker, reference[j].dcBlocker));
                    // Voices without noise never render their oscillator on either side, so its
                    // bytes must still match.
                    EXPECT_TRUE(sameBytes(lane[j].noise, reference[j].noise));
                    EXPECT_TRUE(sameBytes(lane[j].amplitude, reference[j].amplitude));
                }
            }
        }
    }
}

// Checks only the voiceChainTakes predicate; no unit is rendered.
TEST(VoiceChainLanesTest, TakesNoSecondLadderAndNoDistortionWithStateOfItsOwn) {
    struct Case {
        float secondMode;
        VoiceChainRouting routing;
        float distortionMode;
        bool taken;
    };
    const Case cases[] = {
        {6, VoiceChainRouting::Serial, 1, false},    // a ladder after the first filter
        {7, VoiceChainRouting::Parallel, 0, false},  // a ladder beside it
        {6, VoiceChainRouting::Single, 0, true},     // a ladder that never runs
        {1, VoiceChainRouting::Serial, 3, false},    // crush
        {1, VoiceChainRouting::Serial, 4, false},    // decimate
        {1, VoiceChainRouting::Serial, 6, false},    // the distortion's own filter
        {1, VoiceChainRouting::Serial, 17, true},    // wraps to saturate
    };
    for (const Case& c : cases) {
        VoiceFilter second;
        // The mode goes in the first slot and 64 in the other two.
        const float filterParams[kFilterParamCount] = {c.secondMode, 64.0f, 64.0f};
        second.setParams(filterParams, kShowRates);
        Distortion distortion;
        const float shapeParams[kDistParamCount] = {c.distortionMode, 64.0f, 64.0f, 64.0f};
        distortion.setParams(shapeParams, kShowRates);
        // The modes are printed on failure to name the case.
        EXPECT_EQ(voiceChainTakes(second, c.routing, distortion), c.taken)
            << c.secondMode << " " << c.distortionMode;
    }
}

}  // namespace
}  // namespace synth
