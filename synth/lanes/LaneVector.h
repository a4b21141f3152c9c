// LaneVector<N>: N float lanes in one SSE (N = 4) or AVX (N = 8) register, the
// vector type the units' lane kernels are written against, and LanePhase<N>,
// as many unsigned 32-bit lanes. Every operation is the IEEE single-precision
// operation of the scalar code, lane by lane; comparisons give all-ones or
// all-zero lanes for select. GCC's vector extensions write each operation once
// for both widths; only those with no generic form pick an instruction by N.
// Include only where the kernels are instantiated: the SSE2 kernels' file,
// and the AVX2 and AVX-512 kernels' files (compiled with -mavx2 or -mavx512vl,
// never -mfma), which build both widths with their own encodings.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <utility>

// Built with other encodings, the types live in a namespace of their own, so
// no inline function or kernel compiled that way ever stands in for its SSE2
// twin: the builds share no symbol.
#if defined(__AVX512VL__)
#define TARSK_LANE_VECTOR_BUILD evex
#elif defined(__AVX__)
#define TARSK_LANE_VECTOR_BUILD vex
#else
#define TARSK_LANE_VECTOR_BUILD sse2
#endif

namespace synth {
inline namespace TARSK_LANE_VECTOR_BUILD {

// N lanes of T in one GCC vector: arithmetic and comparisons go lane by lane,
// and a cast to another of the same size keeps the bits.
template <int N, class T>
using Lanes [[gnu::vector_size(N * sizeof(T))]] = T;

// Every lane x, listed rather than computed, so -0 and NaN bits stay.
template <class Vector, class T, std::size_t... Lane>
[[gnu::always_inline]] inline Vector splat(T x, std::index_sequence<Lane...>) {
    return Vector{((void)Lane, x)...};
}

// A vector from unaligned memory: memcpy compiles to one unaligned load.
template <class Vector, class T>
[[gnu::always_inline]] inline Vector loadLanes(const T* p) {
    Vector a;
    __builtin_memcpy(&a, p, sizeof a);
    return a;
}

template <int N>
struct LanePhase;

template <int N>
struct LaneVector {
    static_assert(N == 4 || N == 8);
    using Phase = LanePhase<N>;
    using Floats = Lanes<N, float>;
    using Bits = Lanes<N, int32_t>;
    using V = LaneVector;  // as the kernels call it
    static constexpr int32_t kWidth = N;
    Floats v;

    // Unaligned loads and stores.
    static V load(const float* p) { return {loadLanes<Floats>(p)}; }
    void store(float* p) const { __builtin_memcpy(p, &v, sizeof v); }
    static V broadcast(float x) { return {splat<Floats>(x, std::make_index_sequence<N>())}; }
    static V fromBits(Bits bits) { return {(Floats)bits}; }
    Bits bits() const { return (Bits)v; }

    // Rows become columns: lane j of rows[k] swaps with lane k of rows[j].
    static void transpose(V* rows) {
        if constexpr (N == 4) {
            _MM_TRANSPOSE4_PS(rows[0].v, rows[1].v, rows[2].v, rows[3].v);
        } else {
            __m256 t[8];
            for (int32_t k = 0; k < 8; k += 2) {
                t[k] = _mm256_unpacklo_ps(rows[k].v, rows[k + 1].v);
                t[k + 1] = _mm256_unpackhi_ps(rows[k].v, rows[k + 1].v);
            }
            __m256 u[8];
            for (int32_t k = 0; k < 8; k += 4) {
                u[k] = _mm256_shuffle_ps(t[k], t[k + 2], _MM_SHUFFLE(1, 0, 1, 0));
                u[k + 1] = _mm256_shuffle_ps(t[k], t[k + 2], _MM_SHUFFLE(3, 2, 3, 2));
                u[k + 2] = _mm256_shuffle_ps(t[k + 1], t[k + 3], _MM_SHUFFLE(1, 0, 1, 0));
                u[k + 3] = _mm256_shuffle_ps(t[k + 1], t[k + 3], _MM_SHUFFLE(3, 2, 3, 2));
            }
            for (int32_t k = 0; k < 4; ++k) {
                rows[k].v = _mm256_permute2f128_ps(u[k], u[k + 4], 0x20);
                rows[k + 4].v = _mm256_permute2f128_ps(u[k], u[k + 4], 0x31);
            }
        }
    }

    friend V operator+(V a, V b) { return {a.v + b.v}; }
    friend V operator-(V a, V b) { return {a.v - b.v}; }
    friend V operator*(V a, V b) { return {a.v * b.v}; }
    friend V operator/(V a, V b) { return {a.v / b.v}; }
    friend V operator&(V a, V b) { return fromBits(a.bits() & b.bits()); }
    friend V operator|(V a, V b) { return fromBits(a.bits() | b.bits()); }
    // a < b and a >= b per lane (false where either is NaN, like the scalar
    // comparisons).
    friend V lessThan(V a, V b) { return fromBits(a.v < b.v); }
    friend V notBelow(V a, V b) { return fromBits(a.v >= b.v); }
    // mask ? a : b per lane.
    friend V select(V mask, V a, V b) {
        return fromBits((mask.bits() & a.bits()) | (~mask.bits() & b.bits()));
    }
    friend V andNot(V mask, V a) { return fromBits(~mask.bits() & a.bits()); }
    // |a| by clearing the sign bit, as fabs does.
    friend V absolute(V a) { return fromBits(a.bits() & INT32_MAX); }
    // a with its sign flipped where sign has its sign bit set.
    friend V flipSignBy(V a, V sign) { return fromBits(a.bits() ^ (sign.bits() & INT32_MIN)); }
    // std::max(a, b) and std::min(a, b) per lane: b where a < b (b < a), else a,
    // also where either is NaN. GCC makes these maxps and minps with b first.
    friend V maximum(V a, V b) { return {a.v < b.v ? b.v : a.v}; }
    friend V minimum(V a, V b) { return {b.v < a.v ? b.v : a.v}; }
    // All-ones lanes where a is subnormal, as isSubnormal tells from the bits:
    // the magnitude bits less one, unsigned, below the mantissa bits.
    friend V subnormalMask(V a) {
        const auto magnitude = (Lanes<N, uint32_t>)(a.bits() & INT32_MAX);
        return fromBits(magnitude - 1 < 0x007FFFFFu);
    }

    // Where the vector extensions have no word, the instruction of each width.

    // The correctly rounded square root, as std::sqrt.
    friend V squareRoot(V a) {
        if constexpr (N == 4)
            return {_mm_sqrt_ps(a.v)};
        else
            return {_mm256_sqrt_ps(a.v)};
    }
    // Bit j set where lane j's sign bit is (all-ones lanes of a mask).
    friend int32_t signBits(V a) {
        if constexpr (N == 4)
            return _mm_movemask_ps(a.v);
        else
            return _mm256_movemask_ps(a.v);
    }

    // Four lanes only: pair kernels carry one stereo signal in lanes 0 (left)
    // and 1 (right), the other two zero where not told otherwise.

    // Lanes 0 and 1 from p[0] and p[1], one 64-bit load.
    static V loadPair(const float* p) {
        return {(Floats)_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))};
    }
    // Lane 0 from *left, lane 1 from *right.
    static V loadSides(const float* left, const float* right) {
        return {_mm_unpacklo_ps(_mm_load_ss(left), _mm_load_ss(right))};
    }
    // Lanes 0 and 1 to p[0] and p[1]; lane 0 to *p.
    void storePair(float* p) const { p[0] = v[0], p[1] = v[1]; }
    void storeFirst(float* p) const { *p = v[0]; }
    // Lanes 0 and 1 swapped (and 2 with 3); lanes 0 and 1 of a, then of b;
    // lane 0 in every lane.
    friend V swapPairs(V a) { return {__builtin_shufflevector(a.v, a.v, 1, 0, 3, 2)}; }
    friend V joinPairs(V a, V b) { return {__builtin_shufflevector(a.v, b.v, 0, 1, 4, 5)}; }
    friend V spreadFirst(V a) { return {__builtin_shufflevector(a.v, a.v, 0, 0, 0, 0)}; }
};

// The same number of unsigned 32-bit lanes: oscillator phases, wrapping as
// uint32_t does.
template <int N>
struct LanePhase {
    using Bits = Lanes<N, uint32_t>;
    using P = LanePhase;  // as the kernels call them
    using V = LaneVector<N>;
    Bits v;

    static P load(const uint32_t* p) { return {loadLanes<Bits>(p)}; }
    void store(uint32_t* p) const { __builtin_memcpy(p, &v, sizeof v); }
    static P broadcast(uint32_t x) { return {splat<Bits>(x, std::make_index_sequence<N>())}; }

    friend P operator+(P a, P b) { return {a.v + b.v}; }
    friend P operator-(P a, P b) { return {a.v - b.v}; }
    // The low 32 bits of each lane's product.
    friend P operator*(P a, P b) { return {a.v * b.v}; }
    friend P operator&(P a, P b) { return {a.v & b.v}; }
    friend P operator^(P a, P b) { return {a.v ^ b.v}; }
    friend P shiftLeft(P a, int bits) { return {a.v << bits}; }
    friend P shiftRight(P a, int bits) { return {a.v >> bits}; }
    // All ones where the top bit is set, else zero.
    friend P topBitMask(P a) { return {(Bits)((typename V::Bits)a.v >> 31)}; }
    // Every bit inverted where the top bit is set.
    friend P invertUpperHalf(P a) { return {a.v ^ topBitMask(a).v}; }
    // a == b and unsigned a < b as float lane masks.
    friend V equal(P a, P b) { return V::fromBits(a.v == b.v); }
    friend V below(P a, P b) { return V::fromBits(a.v < b.v); }
    // The lanes, all below 2^31, as floats.
    friend V toFloat(P a) {
        return {__builtin_convertvector((typename V::Bits)a.v, typename V::Floats)};
    }
    // The high 32 bits of each lane's 64-bit product: the even lanes and the
    // odd ones (shifted down) multiply separately, 32 by 32 bits into 64.
    friend P mulHigh(P a, P b) {
        using Wide = Lanes<N / 2, uint64_t>;
        const Wide x = (Wide)a.v, y = (Wide)b.v;
        Wide even, odd;
        if constexpr (N == 4) {
            even = (Wide)_mm_mul_epu32((__m128i)x, (__m128i)y);
            odd = (Wide)_mm_mul_epu32((__m128i)(x >> 32), (__m128i)(y >> 32));
        } else {
            even = (Wide)_mm256_mul_epu32((__m256i)x, (__m256i)y);
            odd = (Wide)_mm256_mul_epu32((__m256i)(x >> 32), (__m256i)(y >> 32));
        }
        return {(Bits)((even >> 32) | (odd & 0xFFFFFFFF00000000u))};
    }
};

// base[index] per lane: one gather where the build has it, else one load a lane.
template <int N>
LaneVector<N> gather(const float* base, LanePhase<N> index) {
#if defined(__AVX2__)
    if constexpr (N == 4)
        return {_mm_i32gather_ps(base, (__m128i)index.v, sizeof(float))};
    else
        return {_mm256_i32gather_ps(base, (__m256i)index.v, sizeof(float))};
#else
    LaneVector<N> a;
    for (int32_t j = 0; j < N; ++j) a.v[j] = base[index.v[j]];
    return a;
#endif
}

using LaneVector4 = LaneVector<4>;
using LaneVector8 = LaneVector<8>;

}  // namespace TARSK_LANE_VECTOR_BUILD
}  // namespace synth
