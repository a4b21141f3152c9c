// VoiceFilter: the synth's multimode filter. Two families share the unit: a
// state-variable filter (low-pass, band-pass, high-pass, notch, peak) and a
// four-stage ladder low-pass with a high-pass taken as input minus ladder.
// Both iterate twice per input sample (2x oversampling at a held input) and
// add kDenormalOffset to every input, removing it again inside the iteration.
// The two families keep separate state, so switching between them resumes
// each one where it left off.
//
// Parameter block (each 0..128):
//   0 mode       rounded; rendered modulo 8 as FilterMode
//   1 cutoff     F = expCurve10(value / 128) * rateScale
//   2 resonance  r = value / 128; state-variable damping D = 1 - r
//
// setParams updates only the family the mode's low byte selects (below 6:
// state-variable, otherwise ladder), so modes 8..13 (reachable through the
// distortion's filter modes) render Bypass or a state-variable output with
// the coefficients of the last state-variable update.
#pragma once

#include <cstdint>
#include <iterator>
#include <type_traits>
#include <utility>

#include "synth/lanes/Lanes.h"
#include "synth/units/RateConstants.h"
#include "synth/units/SynthMath.h"

namespace synth {

enum class FilterMode : int32_t {
    Bypass = 0,
    LowPass = 1,
    BandPass = 2,
    HighPass = 3,
    Notch = 4,
    Peak = 5,
    LadderLowPass = 6,
    LadderHighPass = 7,
};

constexpr int32_t kFilterParamCount = 3;
// render selects the FilterMode by mode modulo 8.
constexpr int32_t kFilterRenderModeMask = 7;
// The ladder's last stage saturates as y - y^3 / 6.
constexpr float kLadderSaturationDivisor = 6.0f;

// The filter's coefficients, derived by setParams: state-variable frequency
// F and damping D; ladder stage input p, stage feedback c = 1 - 2p and
// resonance feedback k. T is float in the unit, LaneScalar on the scalar
// path, a lane vector in the lanes.
template <class T>
struct FilterCoefs {
    T freq;
    T damping;
    T stageInput;
    T stageFeedback;
    T resonanceFeedback;
};

// The running state of each family, apart, so that a lane stores only the
// family its mode runs.
template <class T>
struct StateVariableState {
    T low;
    T band;
};
template <class T>
struct LadderState {
    T xPrev;  // previous raw input
    T y1;     // the four stage outputs
    T y2;
    T y3;
    T y4;
};

struct VoiceFilter {
    // Parameters as given.
    int32_t mode = 0;  // rounded mode value; render uses it modulo 8

    FilterCoefs<float> coefs{};
    // Running state of both families.
    StateVariableState<float> stateVariable{};
    LadderState<float> ladder{};
    int32_t stride = 1;  // floats between consecutive samples given to render: 1 mono, 2 stereo

    // Clears both families' state and sets the stride back to mono. Mode and
    // coefficients stay.
    void reset();
    // Takes kFilterParamCount values; once per control frame.
    void setParams(const float* params, const RateConstants& rates);
    // Filters n samples read from in and written to out, both at the stride;
    // in and out may be the same buffer. Bypass copies n consecutive floats
    // when in and out differ and does nothing in place.
    void render(const float* in, float* out, int32_t n);
};

// Every render mode once, in mode order: a new mode is one entry here and
// one case in filterModeOutput.
constexpr FilterMode kFilterModes[] = {
    FilterMode::Bypass, FilterMode::LowPass, FilterMode::BandPass,      FilterMode::HighPass,
    FilterMode::Notch,  FilterMode::Peak,    FilterMode::LadderLowPass, FilterMode::LadderHighPass,
};
constexpr int32_t kFilterModeCount = static_cast<int32_t>(std::size(kFilterModes));
static_assert(kFilterModeCount == kFilterRenderModeMask + 1, "every render mode has an entry");

// Which recursion a mode runs.
enum class FilterFamily { None, StateVariable, Ladder };
[[gnu::always_inline]] constexpr FilterFamily filterFamily(FilterMode mode) {
    return mode == FilterMode::Bypass          ? FilterFamily::None
           : mode >= FilterMode::LadderLowPass ? FilterFamily::Ladder
                                               : FilterFamily::StateVariable;
}

// The family of the mode a filter renders (its mode modulo 8).
[[gnu::always_inline]] constexpr FilterFamily renderFamily(int32_t mode) {
    return filterFamily(static_cast<FilterMode>(mode & kFilterRenderModeMask));
}

// The state-variable filter's two iterations on one input sample, for one
// voice (float) or a lane of voices (V): the same operations in the same
// order, so both agree bit for bit. Leaves low and band updated and returns
// the high-pass output.
template <class T>
[[gnu::always_inline]] inline T stateVariableIterate(T in, T& low, T& band, T freq, T damping,
                                                     T offset) {
    const T x = in + offset;
    low = low + freq * band - offset;
    T high = x - damping * band - low;
    band = band + freq * high;
    low = low + freq * band;
    high = x - damping * band - low;
    band = band + freq * high;
    return high;
}

// The ladder's two passes on one input sample x, for one voice or a lane of
// voices; leaves the stage outputs updated, y4 being the low-pass output.
template <class T>
[[gnu::always_inline]] inline void ladderStep(T x, T& xPrev, T& y1, T& y2, T& y3, T& y4, T p, T c,
                                              T k, T offset, T divisor) {
    for (int32_t pass = 0; pass < 2; ++pass) {
        const T input = x + offset - k * y4;
        const T n1 = (input + xPrev) * p + c * y1;
        const T n2 = (y1 + n1) * p + c * y2;
        const T n3 = (y2 + n2) * p + c * y3;
        T n4 = (y3 + n3) * p + c * y4;
        // Soft saturation of the last stage bounds self-oscillation.
        n4 = n4 - n4 * n4 * n4 / divisor - offset;
        xPrev = x;
        y1 = n1;
        y2 = n2;
        y3 = n3;
        y4 = n4;
    }
}

// A mode's output from the input and its family's values after the step.
template <FilterMode kMode, class T>
[[gnu::always_inline]] inline T filterModeOutput(T x, T high, T low, T band, T y4) {
    if constexpr (kMode == FilterMode::Bypass) {
        return x;
    } else if constexpr (kMode == FilterMode::LowPass) {
        return low;
    } else if constexpr (kMode == FilterMode::BandPass) {
        return band;
    } else if constexpr (kMode == FilterMode::HighPass) {
        return high;
    } else if constexpr (kMode == FilterMode::Notch) {
        return high + low;
    } else if constexpr (kMode == FilterMode::Peak) {
        return high + band + low;
    } else if constexpr (kMode == FilterMode::LadderLowPass) {
        return y4;
    } else {
        static_assert(kMode == FilterMode::LadderHighPass, "a mode without an output");
        return x - y4;
    }
}

// Calls f(std::integral_constant<FilterMode, M>) for the render mode M that
// renderMode (0..7) names.
template <class F>
[[gnu::always_inline]] inline void withFilterMode(int32_t renderMode, F&& f) {
    [&]<size_t... kIndex>(std::index_sequence<kIndex...>) {
        ((renderMode == static_cast<int32_t>(kFilterModes[kIndex])
              ? (f(std::integral_constant<FilterMode, kFilterModes[kIndex]>{}), 0)
              : 0),
         ...);
    }
    (std::make_index_sequence<kFilterModeCount>{});
}

// A filter's coefficients and running state of both families as values of
// T, loaded whole from the unit and stored back whole; step is render's work
// on one sample at every width.
template <class T>
struct FilterState {
    FilterCoefs<T> k;
    StateVariableState<T> sv;
    LadderState<T> ladder;

    // One sample in one mode.
    template <FilterMode kMode>
    [[gnu::always_inline]] T step(T x, T offset, T divisor) {
        T high = x;
        if constexpr (filterFamily(kMode) == FilterFamily::StateVariable) {
            high = stateVariableIterate(x, sv.low, sv.band, k.freq, k.damping, offset);
        } else if constexpr (filterFamily(kMode) == FilterFamily::Ladder) {
            ladderStep(x, ladder.xPrev, ladder.y1, ladder.y2, ladder.y3, ladder.y4, k.stageInput,
                       k.stageFeedback, k.resonanceFeedback, offset, divisor);
        }
        return filterModeOutput<kMode>(x, high, sv.low, sv.band, ladder.y4);
    }

    // One sample with each lane in its own mode, picks[m] selecting the lanes
    // in mode m: both families run in every lane. kLadder: some lane runs
    // the ladder (without, ladder lanes give zero).
    template <bool kLadder>
    [[gnu::always_inline]] T step(T x, const T* picks, T offset, T divisor) {
        const T high = stateVariableIterate(x, sv.low, sv.band, k.freq, k.damping, offset);
        if constexpr (kLadder) {
            ladderStep(x, ladder.xPrev, ladder.y1, ladder.y2, ladder.y3, ladder.y4, k.stageInput,
                       k.stageFeedback, k.resonanceFeedback, offset, divisor);
        }
        T y = T::broadcast(0.0f);
        [&]<size_t... kIndex>(std::index_sequence<kIndex...>) {
            auto add = [&]<FilterMode kMode>(std::integral_constant<FilterMode, kMode>, T pick) {
                if constexpr (kLadder || filterFamily(kMode) != FilterFamily::Ladder) {
                    y = y | (pick & filterModeOutput<kMode>(x, high, sv.low, sv.band, ladder.y4));
                }
            };
            (add(std::integral_constant<FilterMode, kFilterModes[kIndex]>{}, picks[kIndex]), ...);
        }
        (std::make_index_sequence<kFilterModeCount>{});
        return y;
    }
};

// One record of every lane's filter (filters[j]->*record).
template <class Record>
[[gnu::always_inline]] inline void filterRecords(VoiceFilter* const* f, int32_t lanes,
                                                 Record VoiceFilter::*record, Record** to) {
    for (int32_t j = 0; j < lanes; ++j) to[j] = &(f[j]->*record);
}

// The lanes' filters' records in a FilterState<V>.
template <class V>
[[gnu::always_inline]] inline FilterState<V> gatherFilters(VoiceFilter* const* f, int32_t lanes) {
    FilterCoefs<float>* coefs[kMaxLanes];
    StateVariableState<float>* sv[kMaxLanes];
    LadderState<float>* ladder[kMaxLanes];
    filterRecords(f, lanes, &VoiceFilter::coefs, coefs);
    filterRecords(f, lanes, &VoiceFilter::stateVariable, sv);
    filterRecords(f, lanes, &VoiceFilter::ladder, ladder);
    return {gatherRecord<V>(coefs, lanes), gatherRecord<V>(sv, lanes),
            gatherRecord<V>(ladder, lanes)};
}

// Their running state back, each family's only in the lanes that its moves
// names (null: every lane).
template <class V>
[[gnu::always_inline]] inline void scatterFilters(const FilterState<V>& state,
                                                  VoiceFilter* const* f, int32_t lanes,
                                                  const bool* svMoves, const bool* ladderMoves) {
    StateVariableState<float>* sv[kMaxLanes];
    LadderState<float>* ladder[kMaxLanes];
    filterRecords(f, lanes, &VoiceFilter::stateVariable, sv);
    filterRecords(f, lanes, &VoiceFilter::ladder, ladder);
    scatterRecord<V>(state.sv, sv, lanes, svMoves);
    scatterRecord<V>(state.ladder, ladder, lanes, ladderMoves);
}

// Per-lane picks of each filter's render mode, as all-ones or all-zero lanes,
// for filters in different modes side by side; runs[j] false keeps lane j's
// state as it was.
template <class V>
struct FilterModePicks {
    V pick[kFilterModeCount];
    bool moves[3][kMaxLanes] = {};  // by FilterFamily: the lane's state of that family moves

    FilterModePicks(VoiceFilter* const* f, const bool* runs, int32_t lanes) {
        // Spare lanes repeat the last used lane's mode.
        uint32_t modes[V::kWidth];
        for (int32_t j = 0; j < V::kWidth; ++j) {
            modes[j] = static_cast<uint32_t>(f[j < lanes ? j : lanes - 1]->mode) &
                       static_cast<uint32_t>(kFilterRenderModeMask);
        }
        for (int32_t j = 0; j < lanes; ++j) {
            moves[static_cast<int32_t>(renderFamily(f[j]->mode))][j] = runs[j];
        }
        const typename V::Phase laneModes = V::Phase::load(modes);
        for (int32_t m = 0; m < kFilterModeCount; ++m) {
            pick[m] = equal(laneModes, V::Phase::broadcast(static_cast<uint32_t>(kFilterModes[m])));
        }
    }

    // Writes back the state of the lanes whose family moved.
    [[gnu::always_inline]] void store(const FilterState<V>& state, VoiceFilter* const* f,
                                      int32_t lanes) const {
        scatterFilters(state, f, lanes, moves[static_cast<int32_t>(FilterFamily::StateVariable)],
                       moves[static_cast<int32_t>(FilterFamily::Ladder)]);
    }
};

// Filters in different modes side by side, each lane keeping the output and
// the state of its own filter's mode.
template <class V>
void renderMixedFilterLanes(VoiceFilter* const* f, const float* const* in, float* const* out,
                            int32_t lanes, int32_t n) {
    const float* source[kMaxLanes];
    padLanes(in, lanes, source);
    const bool runs[kMaxLanes] = {true, true, true, true, true, true, true, true};
    const FilterModePicks<V> picks(f, runs, lanes);
    FilterState<V> filters = gatherFilters<V>(f, lanes);
    const V offset = V::broadcast(kDenormalOffset);
    const V divisor = V::broadcast(kLadderSaturationDivisor);
    for (int32_t i = 0; i < n; ++i) {
        const V y =
            filters.template step<true>(gatherSample<V>(source, i), picks.pick, offset, divisor);
        scatterSample(y, out, lanes, i);
    }
    picks.store(filters, f, lanes);
}

// render for `lanes` (1..V::kWidth) filters whose mode is the same render
// mode (mode modulo 8, not Bypass), filter j reading in[j] and writing
// out[j] at stride 1.
template <class V>
void renderFilterLanes(int32_t renderMode, VoiceFilter* const* f, const float* const* in,
                       float* const* out, int32_t lanes, int32_t n) {
    withFilterMode(renderMode, [&]<FilterMode kMode>(std::integral_constant<FilterMode, kMode>) {
        if constexpr (kMode != FilterMode::Bypass) {
            const float* source[kMaxLanes];
            padLanes(in, lanes, source);
            FilterState<V> filters = gatherFilters<V>(f, lanes);
            const V offset = V::broadcast(kDenormalOffset);
            const V divisor = V::broadcast(kLadderSaturationDivisor);
            for (int32_t i = 0; i < n; ++i) {
                const V y =
                    filters.template step<kMode>(gatherSample<V>(source, i), offset, divisor);
                scatterSample(y, out, lanes, i);
            }
            // Only the family the mode runs has moved.
            if constexpr (filterFamily(kMode) == FilterFamily::StateVariable) {
                StateVariableState<float>* sv[kMaxLanes];
                filterRecords(f, lanes, &VoiceFilter::stateVariable, sv);
                scatterRecord<V>(filters.sv, sv, lanes);
            } else {
                LadderState<float>* ladder[kMaxLanes];
                filterRecords(f, lanes, &VoiceFilter::ladder, ladder);
                scatterRecord<V>(filters.ladder, ladder, lanes);
            }
        }
    });
}

}  // namespace synth
