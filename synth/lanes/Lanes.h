// Lanes: the synth's per-voice work for several voices at once, one voice per
// lane of a SIMD register (4 with SSE2, 8 with AVX2; AVX-512 runs the AVX2
// kernels with more registers). Each lane does exactly the scalar operations
// in the same order (no fused multiply-add, no flush-to-zero), so every
// lane's result is bit-identical to the scalar path, which stays the
// reference.
//
// The path is chosen once from the processor (AVX-512 VL, else AVX2, else
// SSE2, else scalar); TARSK_SYNTH_LANES=scalar|sse2|avx2|avx512 in the
// environment overrides it, and setLanePath switches at run time (tests and
// benchmarks compare the paths).
// A unit's lane version lives beside its scalar render in the unit's header;
// the kernel table below holds its instantiations for one vector width.
#pragma once

#include <cstdint>
#include <cstring>

namespace synth {

struct VoiceFilter;
struct BassBoost;
struct DcBlocker;
struct Distortion;
struct Oscillator;
struct ModDelay;
struct MixTail;
struct ChannelInput;
struct VoiceChainLane;

enum class LanePath : int32_t { Scalar = 0, Sse2 = 1, Avx2 = 2, Avx512 = 3 };

// The widest lane count; the engine renders voices in batches of this many.
constexpr int32_t kMaxLanes = 8;

struct LaneKernels {
    int32_t width;  // voices per call
    // VoiceFilter::render for up to width filters in the same render mode
    // (mode modulo 8, not Bypass), each from in[j] to out[j] at stride 1.
    void (*filters)(int32_t renderMode, VoiceFilter* const* filters, const float* const* in,
                    float* const* out, int32_t lanes, int32_t n);
    // The same for filters in different modes, each lane in its own.
    void (*mixedFilters)(VoiceFilter* const* filters, const float* const* in, float* const* out,
                         int32_t lanes, int32_t n);
    // DcBlocker::renderMono in place for up to width blockers.
    void (*dcBlockers)(DcBlocker* const* blockers, float* const* buffers, int32_t lanes, int32_t n);
    // DcBlocker::renderStereo in place for up to width / 2 channels, one lane
    // per side.
    void (*stereoDcBlockers)(DcBlocker* const* blockers, float* const* buffers, int32_t channels,
                             int32_t n);
    // BassBoost::render for up to width / 2 enabled bass boosts, one lane per side.
    void (*bassBoosts)(BassBoost* const* boosts, float* const* buffers, int32_t channels,
                       int32_t n);
    // Distortion's Saturate and Clip over count consecutive values, width at a
    // time; false (nothing done) for the other modes.
    bool (*shape)(const Distortion& distortion, float* values, int32_t count);
    // Oscillator::render for the SkewTriangle, Pulse and Sine modes, width
    // samples at a time; false (nothing done) for the other modes.
    bool (*oscillator)(Oscillator& oscillator, float* buffer, int32_t n);
    // A voice's filters, distortion and DC blocker for up to 2 width voices,
    // in two groups side by side (renderVoiceChainLanes in VoiceChainLanes.h).
    void (*voiceChains)(const VoiceChainLane* chain, int32_t lanes, int32_t n);
    // Stereo DC blockers, each followed by its channel's bass boost where
    // one is given (renderDcThenBassLanes in BassBoost.h).
    void (*dcBlockersThenBassBoosts)(DcBlocker* const* blockers, BassBoost* const* boosts,
                                     float* const* buffers, int32_t channels, int32_t n);
    // ModDelay::renderInPlace, width samples at a time; false (nothing done)
    // when a delay is shorter than that.
    bool (*chorus)(ModDelay& delay, float* buffer, int32_t n);
    // The reverb's comb bank over a run of samples (renderCombLanes in Reverb.h).
    bool (*reverbCombs)(const float* send, float inGain, float damping, const float* feedback,
                        float* state, float* const* at, float* sumLeft, float* sumRight,
                        int32_t count);
    // The engine's global mix tail over n frames, its two sides as two lanes
    // (renderMixTailLanes in MixTailLanes.h); returns whether a reverb
    // high-pass state was subnormal. Only the four-lane tables hold it (null
    // in wider ones): a stereo pair gains nothing from wider lanes.
    bool (*mixTail)(MixTail& tail, int32_t n);
    // A lone channel's input DC blocker, compressor and bass boost over n
    // frames, its two sides as two lanes (renderChannelInputLanes in
    // ChannelInputLanes.h). Only the four-lane tables hold it, as mixTail.
    void (*channelInput)(const ChannelInput& input, int32_t n);
};

// The path in use; the first call reads the processor and the environment.
LanePath lanePath();
// The best path this processor runs.
LanePath bestLanePath();
// Switches the path; a path the processor lacks falls back to the best one.
void setLanePath(LanePath path);
// The kernels of the path in use, null for the scalar path.
const LaneKernels* laneKernels();
// Its four-lane kernels, for batches they fill (null for the scalar path).
const LaneKernels* narrowLaneKernels();
// Lower-case name of a path ("scalar", "sse2", "avx2", "avx512").
const char* lanePathName(LanePath path);

// The kernel tables, null where the build has no such kernels.
const LaneKernels* sse2LaneKernels();
const LaneKernels* avx2LaneKernels();
// The four-lane kernels built with AVX encodings (three operands, no
// copies), for the AVX2 path's narrow batches; the same bits as SSE2's.
const LaneKernels* avx2NarrowLaneKernels();
// The AVX2 path's kernels, both widths, built with AVX-512's 32 registers.
const LaneKernels* avx512LaneKernels();
const LaneKernels* avx512NarrowLaneKernels();

// Helpers for the lane kernels (V is LaneVector4 or LaneVector8). Lanes past
// the last used one repeat it, so they compute valid numbers nobody stores.
// Those not templated on V are forced inline: an out-of-line copy built in an
// AVX object could be the one the linker keeps for the SSE2 and scalar paths.

// std::min for counts, which the AVX objects may not instantiate for everyone.
[[gnu::always_inline]] inline int32_t smallerCount(int32_t a, int32_t b) {
    return b < a ? b : a;
}

// Pads up to kMaxLanes pointers by repeating the last used one.
template <class T>
[[gnu::always_inline]] inline void padLanes(T* const* from, int32_t lanes, T** to) {
    for (int32_t j = 0; j < kMaxLanes; ++j) to[j] = from[j < lanes ? j : lanes - 1];
}

// A unit's record: its running state or its coefficients, a struct of T
// values only (Record<float> in the unit, Record<LaneScalar> on the scalar
// path, Record<V> in the lanes), so that every render loads and stores it
// whole through the helpers below instead of naming its members.
template <template <class> class Record>
constexpr int32_t kRecordValues = static_cast<int32_t>(sizeof(Record<float>) / sizeof(float));

// Every lane's record as one Record<V>, lane j from records[j]; lanes past
// the last used one repeat it.
template <class V, template <class> class Record>
[[gnu::always_inline]] inline Record<V> gatherRecord(const Record<float>* const* records,
                                                     int32_t lanes) {
    constexpr int32_t kValues = kRecordValues<Record>;
    static_assert(sizeof(Record<V>) == kValues * sizeof(V), "a record holds only its values");
    // Callers gather at least one lane.
    if (lanes < 1) __builtin_unreachable();
    const int32_t last = lanes - 1;
    Record<V> record;
#pragma GCC unroll 16
    for (int32_t m = 0; m < kValues; ++m) {
        float values[V::kWidth];
        for (int32_t j = 0; j < V::kWidth; ++j) {
            const auto* bytes = reinterpret_cast<const char*>(records[j < lanes ? j : last]);
            std::memcpy(&values[j], bytes + m * sizeof(float), sizeof(float));
        }
        const V value = V::load(values);
        std::memcpy(reinterpret_cast<char*>(&record) + m * sizeof(V), &value, sizeof(V));
    }
    return record;
}

// Writes lane j of the record back into records[j], for the used lanes (that
// which[j] names, when given).
template <class V, template <class> class Record>
[[gnu::always_inline]] inline void scatterRecord(const Record<V>& record,
                                                 Record<float>* const* records, int32_t lanes,
                                                 const bool* which = nullptr) {
    constexpr int32_t kValues = kRecordValues<Record>;
    static_assert(sizeof(Record<V>) == kValues * sizeof(V), "a record holds only its values");
#pragma GCC unroll 16
    for (int32_t m = 0; m < kValues; ++m) {
        V value;
        std::memcpy(&value, reinterpret_cast<const char*>(&record) + m * sizeof(V), sizeof(V));
        float values[V::kWidth];
        value.store(values);
        for (int32_t j = 0; j < lanes; ++j) {
            if (which != nullptr && !which[j]) continue;
            std::memcpy(reinterpret_cast<char*>(records[j]) + m * sizeof(float), &values[j],
                        sizeof(float));
        }
    }
}

// One record in every lane.
template <class V, template <class> class Record>
[[gnu::always_inline]] inline Record<V> broadcastRecord(const Record<float>& record) {
    const Record<float>* const one[] = {&record};
    return gatherRecord<V>(one, 1);
}

// Two records as lanes 0 and 1 (a stereo pair's sides), the other lanes zero.
template <class V, template <class> class Record>
[[gnu::always_inline]] inline Record<V> gatherRecordPair(const Record<float>& left,
                                                         const Record<float>& right) {
    constexpr int32_t kValues = kRecordValues<Record>;
    static_assert(sizeof(Record<V>) == kValues * sizeof(V), "a record holds only its values");
    Record<V> record;
#pragma GCC unroll 16
    for (int32_t m = 0; m < kValues; ++m) {
        float values[V::kWidth] = {};
        std::memcpy(&values[0], reinterpret_cast<const char*>(&left) + m * sizeof(float),
                    sizeof(float));
        std::memcpy(&values[1], reinterpret_cast<const char*>(&right) + m * sizeof(float),
                    sizeof(float));
        const V value = V::load(values);
        std::memcpy(reinterpret_cast<char*>(&record) + m * sizeof(V), &value, sizeof(V));
    }
    return record;
}

// Lanes 0 and 1 of the record back into the two records.
template <class V, template <class> class Record>
[[gnu::always_inline]] inline void scatterRecordPair(const Record<V>& record, Record<float>& left,
                                                     Record<float>& right) {
    Record<float>* const sides[] = {&left, &right};
    scatterRecord<V>(record, sides, 2);
}

// All-ones lanes where which[j] holds (spare lanes repeat the last used one),
// all-zero lanes elsewhere: a mask for select and for & and |.
template <class V>
V laneMask(const bool* which, int32_t lanes) {
    float values[V::kWidth];
    for (int32_t j = 0; j < V::kWidth; ++j) {
        const uint32_t bits = which[j < lanes ? j : lanes - 1] ? 0xFFFFFFFFu : 0u;
        std::memcpy(&values[j], &bits, sizeof(bits));
    }
    return V::load(values);
}

// Sample i of every lane's buffer (buffers padded to kMaxLanes).
template <class V>
V gatherSample(const float* const* buffers, int32_t i) {
    float values[V::kWidth];
    for (int32_t j = 0; j < V::kWidth; ++j) values[j] = buffers[j][i];
    return V::load(values);
}

// Stores lane j of value as sample i of buffer j, for the used lanes.
template <class V>
void scatterSample(V value, float* const* buffers, int32_t lanes, int32_t i) {
    float values[V::kWidth];
    value.store(values);
    for (int32_t j = 0; j < lanes; ++j) buffers[j][i] = values[j];
}

// Stereo units side by side: lane 2k is channel k's left side, lane 2k + 1
// its right; channels past the last used one repeat it, as above.

// Frame i of every channel's interleaved stereo buffer (buffers padded to kMaxLanes).
template <class V>
V gatherFrame(const float* const* buffers, int32_t i) {
    float values[V::kWidth];
    for (int32_t k = 0; 2 * k < V::kWidth; ++k) {
        values[2 * k] = buffers[k][2 * i];
        values[2 * k + 1] = buffers[k][2 * i + 1];
    }
    return V::load(values);
}

// Stores the sides as frame i of the used channels' buffers.
template <class V>
void scatterFrame(V value, float* const* buffers, int32_t channels, int32_t i) {
    float values[V::kWidth];
    value.store(values);
    for (int32_t k = 0; k < channels; ++k) {
        buffers[k][2 * i] = values[2 * k];
        buffers[k][2 * i + 1] = values[2 * k + 1];
    }
}

}  // namespace synth
