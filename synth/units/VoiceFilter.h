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

#include "synth/units/Lanes.h"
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

struct VoiceFilter {
    // Parameters as given.
    int32_t mode = 0;  // rounded mode value; render uses it modulo 8

    // Derived coefficients.
    float freq = 0.0f;               // state-variable frequency coefficient F
    float damping = 0.0f;            // state-variable damping D
    float stageFeedback = 0.0f;      // ladder stage feedback c = 1 - 2p
    float stageInput = 0.0f;         // ladder stage input coefficient p
    float resonanceFeedback = 0.0f;  // ladder resonance feedback k

    // Running state.
    float low = 0.0f;  // state-variable
    float band = 0.0f;
    float xPrev = 0.0f;  // ladder: previous raw input and the four stage outputs
    float y1 = 0.0f;
    float y2 = 0.0f;
    float y3 = 0.0f;
    float y4 = 0.0f;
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

// Lane version of render for voice filters: `lanes` (1..V::kWidth) filters
// whose mode is the same state-variable or ladder renderMode (mode modulo 8),
// filter j reading in[j] and writing out[j] at stride 1. Each lane does what
// render does for its filter, operation for operation.
template <class V>
void renderFilterLanes(int32_t renderMode, VoiceFilter* const* filters, const float* const* in,
                       float* const* out, int32_t lanes, int32_t n);

// The state-variable filter's two iterations on one input sample, for one
// voice (float) or a lane of voices (V): the same operations in the same
// order, so both agree bit for bit. Leaves low and band updated and returns
// the high-pass output.
template <class T>
inline T stateVariableIterate(T in, T& low, T& band, T freq, T damping, T offset) {
    const T x = in + offset;
    low = low + freq * band - offset;
    T high = x - damping * band - low;
    band = band + freq * high;
    low = low + freq * band;
    high = x - damping * band - low;
    band = band + freq * high;
    return high;
}

// One sample of the state-variable filter in one mode.
template <FilterMode kMode, class T>
inline T stateVariableStep(T in, T& low, T& band, T freq, T damping, T offset) {
    const T high = stateVariableIterate(in, low, band, freq, damping, offset);
    if constexpr (kMode == FilterMode::LowPass) {
        return low;
    } else if constexpr (kMode == FilterMode::BandPass) {
        return band;
    } else if constexpr (kMode == FilterMode::HighPass) {
        return high;
    } else if constexpr (kMode == FilterMode::Notch) {
        return high + low;
    } else {
        return high + band + low;
    }
}

// The ladder's two passes on one input sample x, for one voice or a lane of
// voices; leaves the stage outputs updated, y4 being the low-pass output.
template <class T>
inline void ladderStep(T x, T& xPrev, T& y1, T& y2, T& y3, T& y4, T p, T c, T k, T offset,
                       T divisor) {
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

template <class V, FilterMode kMode>
void renderStateVariableLanes(VoiceFilter* const* f, const float* const* in, float* const* out,
                              int32_t lanes, int32_t n) {
    const float* source[kMaxLanes];
    padLanes(in, lanes, source);
    const V freq = gatherMember<V>(f, lanes, &VoiceFilter::freq);
    const V damping = gatherMember<V>(f, lanes, &VoiceFilter::damping);
    const V offset = V::broadcast(kDenormalOffset);
    V low = gatherMember<V>(f, lanes, &VoiceFilter::low);
    V band = gatherMember<V>(f, lanes, &VoiceFilter::band);
    for (int32_t i = 0; i < n; ++i) {
        const V y =
            stateVariableStep<kMode>(gatherSample<V>(source, i), low, band, freq, damping, offset);
        scatterSample(y, out, lanes, i);
    }
    scatterMember(low, f, lanes, &VoiceFilter::low);
    scatterMember(band, f, lanes, &VoiceFilter::band);
}

template <class V, FilterMode kMode>
void renderLadderLanes(VoiceFilter* const* f, const float* const* in, float* const* out,
                       int32_t lanes, int32_t n) {
    const float* source[kMaxLanes];
    padLanes(in, lanes, source);
    const V p = gatherMember<V>(f, lanes, &VoiceFilter::stageInput);
    const V c = gatherMember<V>(f, lanes, &VoiceFilter::stageFeedback);
    const V k = gatherMember<V>(f, lanes, &VoiceFilter::resonanceFeedback);
    const V offset = V::broadcast(kDenormalOffset);
    const V divisor = V::broadcast(kLadderSaturationDivisor);
    V xPrev = gatherMember<V>(f, lanes, &VoiceFilter::xPrev);
    V y1 = gatherMember<V>(f, lanes, &VoiceFilter::y1);
    V y2 = gatherMember<V>(f, lanes, &VoiceFilter::y2);
    V y3 = gatherMember<V>(f, lanes, &VoiceFilter::y3);
    V y4 = gatherMember<V>(f, lanes, &VoiceFilter::y4);
    for (int32_t i = 0; i < n; ++i) {
        const V x = gatherSample<V>(source, i);
        ladderStep(x, xPrev, y1, y2, y3, y4, p, c, k, offset, divisor);
        if constexpr (kMode == FilterMode::LadderLowPass) {
            scatterSample(y4, out, lanes, i);
        } else {
            scatterSample(x - y4, out, lanes, i);
        }
    }
    scatterMember(xPrev, f, lanes, &VoiceFilter::xPrev);
    scatterMember(y1, f, lanes, &VoiceFilter::y1);
    scatterMember(y2, f, lanes, &VoiceFilter::y2);
    scatterMember(y3, f, lanes, &VoiceFilter::y3);
    scatterMember(y4, f, lanes, &VoiceFilter::y4);
}

// Per-lane picks of each filter's render mode, as all-ones or all-zero lanes,
// for filters in different modes side by side; runs[j] false keeps lane j's
// state as it was.
template <class V>
struct FilterModePicks {
    V bypass, low, band, high, notch, peak, ladderLow, ladderHigh;
    bool stateVariableMoves[kMaxLanes] = {};  // the lane's state-variable state moves
    bool ladderMoves[kMaxLanes] = {};         // the lane's ladder state moves

    FilterModePicks(VoiceFilter* const* f, const bool* runs, int32_t lanes) {
        // Spare lanes repeat the last used lane's mode.
        uint32_t modes[V::kWidth];
        for (int32_t j = 0; j < V::kWidth; ++j) {
            modes[j] = static_cast<uint32_t>(f[j < lanes ? j : lanes - 1]->mode) &
                       static_cast<uint32_t>(kFilterRenderModeMask);
        }
        for (int32_t j = 0; j < lanes; ++j) {
            const int32_t mode = f[j]->mode & kFilterRenderModeMask;
            stateVariableMoves[j] = runs[j] && mode >= static_cast<int32_t>(FilterMode::LowPass) &&
                                    mode < static_cast<int32_t>(FilterMode::LadderLowPass);
            ladderMoves[j] = runs[j] && mode >= static_cast<int32_t>(FilterMode::LadderLowPass);
        }
        const typename V::Phase laneModes = V::Phase::load(modes);
        auto pick = [&](FilterMode mode) {
            return equal(laneModes, V::Phase::broadcast(static_cast<uint32_t>(mode)));
        };
        bypass = pick(FilterMode::Bypass);
        low = pick(FilterMode::LowPass);
        band = pick(FilterMode::BandPass);
        high = pick(FilterMode::HighPass);
        notch = pick(FilterMode::Notch);
        peak = pick(FilterMode::Peak);
        ladderLow = pick(FilterMode::LadderLowPass);
        ladderHigh = pick(FilterMode::LadderHighPass);
    }
};

// Filters in different modes side by side: their coefficients and running
// state in lanes. Both families run in every lane, each lane keeping the
// output and the state of its own filter's mode.
template <class V>
struct FilterLanes {
    V freq, damping, p, c, k;
    V low, band, xPrev, y1, y2, y3, y4;

    FilterLanes(VoiceFilter* const* f, int32_t lanes)
        : freq(gatherMember<V>(f, lanes, &VoiceFilter::freq)),
          damping(gatherMember<V>(f, lanes, &VoiceFilter::damping)),
          p(gatherMember<V>(f, lanes, &VoiceFilter::stageInput)),
          c(gatherMember<V>(f, lanes, &VoiceFilter::stageFeedback)),
          k(gatherMember<V>(f, lanes, &VoiceFilter::resonanceFeedback)),
          low(gatherMember<V>(f, lanes, &VoiceFilter::low)),
          band(gatherMember<V>(f, lanes, &VoiceFilter::band)),
          xPrev(gatherMember<V>(f, lanes, &VoiceFilter::xPrev)),
          y1(gatherMember<V>(f, lanes, &VoiceFilter::y1)),
          y2(gatherMember<V>(f, lanes, &VoiceFilter::y2)),
          y3(gatherMember<V>(f, lanes, &VoiceFilter::y3)),
          y4(gatherMember<V>(f, lanes, &VoiceFilter::y4)) {}

    // One sample; kLadder: some lane runs the ladder, so it is computed.
    template <bool kLadder>
    V step(V x, const FilterModePicks<V>& picks, V offset, V divisor) {
        const V hp = stateVariableIterate(x, low, band, freq, damping, offset);
        V y = (picks.bypass & x) | (picks.low & low) | (picks.band & band) | (picks.high & hp) |
              (picks.notch & (hp + low)) | (picks.peak & (hp + band + low));
        if constexpr (kLadder) {
            ladderStep(x, xPrev, y1, y2, y3, y4, p, c, k, offset, divisor);
            y = y | (picks.ladderLow & y4) | (picks.ladderHigh & (x - y4));
        }
        return y;
    }

    void store(VoiceFilter* const* f, int32_t lanes, const FilterModePicks<V>& picks) const {
        scatterMemberWhere(low, f, lanes, &VoiceFilter::low, picks.stateVariableMoves);
        scatterMemberWhere(band, f, lanes, &VoiceFilter::band, picks.stateVariableMoves);
        scatterMemberWhere(xPrev, f, lanes, &VoiceFilter::xPrev, picks.ladderMoves);
        scatterMemberWhere(y1, f, lanes, &VoiceFilter::y1, picks.ladderMoves);
        scatterMemberWhere(y2, f, lanes, &VoiceFilter::y2, picks.ladderMoves);
        scatterMemberWhere(y3, f, lanes, &VoiceFilter::y3, picks.ladderMoves);
        scatterMemberWhere(y4, f, lanes, &VoiceFilter::y4, picks.ladderMoves);
    }
};

// Both families side by side in every lane, each lane keeping the output and
// the state of its own filter's mode: for filters in different modes.
template <class V>
void renderMixedFilterLanes(VoiceFilter* const* f, const float* const* in, float* const* out,
                            int32_t lanes, int32_t n) {
    const float* source[kMaxLanes];
    padLanes(in, lanes, source);
    const bool runs[kMaxLanes] = {true, true, true, true, true, true, true, true};
    const FilterModePicks<V> picks(f, runs, lanes);
    FilterLanes<V> filters(f, lanes);
    const V offset = V::broadcast(kDenormalOffset);
    const V divisor = V::broadcast(kLadderSaturationDivisor);
    for (int32_t i = 0; i < n; ++i) {
        const V y = filters.template step<true>(gatherSample<V>(source, i), picks, offset, divisor);
        scatterSample(y, out, lanes, i);
    }
    filters.store(f, lanes, picks);
}

template <class V>
void renderFilterLanes(int32_t renderMode, VoiceFilter* const* filters, const float* const* in,
                       float* const* out, int32_t lanes, int32_t n) {
    switch (static_cast<FilterMode>(renderMode)) {
        case FilterMode::LowPass:
            renderStateVariableLanes<V, FilterMode::LowPass>(filters, in, out, lanes, n);
            break;
        case FilterMode::BandPass:
            renderStateVariableLanes<V, FilterMode::BandPass>(filters, in, out, lanes, n);
            break;
        case FilterMode::HighPass:
            renderStateVariableLanes<V, FilterMode::HighPass>(filters, in, out, lanes, n);
            break;
        case FilterMode::Notch:
            renderStateVariableLanes<V, FilterMode::Notch>(filters, in, out, lanes, n);
            break;
        case FilterMode::Peak:
            renderStateVariableLanes<V, FilterMode::Peak>(filters, in, out, lanes, n);
            break;
        case FilterMode::LadderLowPass:
            renderLadderLanes<V, FilterMode::LadderLowPass>(filters, in, out, lanes, n);
            break;
        case FilterMode::LadderHighPass:
            renderLadderLanes<V, FilterMode::LadderHighPass>(filters, in, out, lanes, n);
            break;
        case FilterMode::Bypass:
            break;
    }
}

}  // namespace synth
