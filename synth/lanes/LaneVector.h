// LaneVector<N>: N float lanes in one SSE (N = 4) or AVX (N = 8) register, the
// vector type the units' lane kernels are written against; LanePhase<N>: as
// many uint32_t lanes. Every operation is the IEEE single-precision operation
// of the scalar code, lane by lane; comparisons give all-ones or all-zero lanes
// for select. Written once for both widths with GCC's vector extensions, but
// for the few instructions they have no word for (Native). Include only in the
// files that instantiate kernels: SSE2's, and AVX2's and AVX-512's (-mavx2 or
// -mavx512vl, never -mfma), which build both widths with their own encodings.
#pragma once

#include <immintrin.h>

#include <cstdint>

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

// The instructions with no generic form, per register width (AVX's where the
// build has it; gathers need AVX2): unaligned loads and stores; set1, which
// keeps -0 and NaN bits; maxps and minps, which give their second operand
// unless the first is greater (less), NaN included; mulEven, which multiplies
// lanes 0, 2, ... into 64 bits each. Also the bit operations on floats: as
// float instructions they cost no bypass delay between the integer and the
// floating-point units, where the generic ones would be integer instructions.
template <int N>
struct Native;

template <>
struct Native<4> {
    static __m128 load(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, __m128 a) { _mm_storeu_ps(p, a); }
    static __m128i loadInts(const void* p) {
        return _mm_loadu_si128(static_cast<const __m128i*>(p));
    }
    static void storeInts(void* p, __m128i a) { _mm_storeu_si128(static_cast<__m128i*>(p), a); }
    static __m128 broadcast(float x) { return _mm_set1_ps(x); }
    static __m128 max(__m128 a, __m128 b) { return _mm_max_ps(a, b); }
    static __m128 min(__m128 a, __m128 b) { return _mm_min_ps(a, b); }
    static __m128 squareRoot(__m128 a) { return _mm_sqrt_ps(a); }
    static int32_t signBits(__m128 a) { return _mm_movemask_ps(a); }
    static __m128i mulEven(__m128i a, __m128i b) { return _mm_mul_epu32(a, b); }
    static __m128 gather(const float* p, __m128i at) { return _mm_i32gather_ps(p, at, 4); }
    static __m128 bitAnd(__m128 a, __m128 b) { return _mm_and_ps(a, b); }
    static __m128 bitOr(__m128 a, __m128 b) { return _mm_or_ps(a, b); }
    static __m128 bitXor(__m128 a, __m128 b) { return _mm_xor_ps(a, b); }
    static __m128 andNot(__m128 a, __m128 b) { return _mm_andnot_ps(a, b); }
};

#if defined(__AVX__)
template <>
struct Native<8> {
    static __m256 load(const float* p) { return _mm256_loadu_ps(p); }
    static void store(float* p, __m256 a) { _mm256_storeu_ps(p, a); }
    static __m256i loadInts(const void* p) {
        return _mm256_loadu_si256(static_cast<const __m256i*>(p));
    }
    static void storeInts(void* p, __m256i a) { _mm256_storeu_si256(static_cast<__m256i*>(p), a); }
    static __m256 broadcast(float x) { return _mm256_set1_ps(x); }
    static __m256 max(__m256 a, __m256 b) { return _mm256_max_ps(a, b); }
    static __m256 min(__m256 a, __m256 b) { return _mm256_min_ps(a, b); }
    static __m256 squareRoot(__m256 a) { return _mm256_sqrt_ps(a); }
    static int32_t signBits(__m256 a) { return _mm256_movemask_ps(a); }
    static __m256i mulEven(__m256i a, __m256i b) { return _mm256_mul_epu32(a, b); }
    static __m256 gather(const float* p, __m256i at) { return _mm256_i32gather_ps(p, at, 4); }
    static __m256 bitAnd(__m256 a, __m256 b) { return _mm256_and_ps(a, b); }
    static __m256 bitOr(__m256 a, __m256 b) { return _mm256_or_ps(a, b); }
    static __m256 bitXor(__m256 a, __m256 b) { return _mm256_xor_ps(a, b); }
    static __m256 andNot(__m256 a, __m256 b) { return _mm256_andnot_ps(a, b); }
};
#endif

template <int N>
struct LanePhase;

template <int N>
struct LaneVector {
    using Phase = LanePhase<N>;
    using Floats = Lanes<N, float>;
    using Bits = Lanes<N, int32_t>;
    using V = LaneVector;  // as the kernels call it
    static constexpr int32_t kWidth = N;
    Floats v;

    static V load(const float* p) { return {Native<N>::load(p)}; }
    void store(float* p) const { Native<N>::store(p, v); }
    static V broadcast(float x) { return {Native<N>::broadcast(x)}; }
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
    friend V operator&(V a, V b) { return {Native<N>::bitAnd(a.v, b.v)}; }
    friend V operator|(V a, V b) { return {Native<N>::bitOr(a.v, b.v)}; }
    // a < b and a >= b per lane (false where either is NaN, as in scalar code).
    friend V lessThan(V a, V b) { return fromBits(a.v < b.v); }
    friend V notBelow(V a, V b) { return fromBits(a.v >= b.v); }
    // mask ? a : b per lane.
    friend V select(V mask, V a, V b) { return (mask & a) | andNot(mask, b); }
    friend V andNot(V mask, V a) { return {Native<N>::andNot(mask.v, a.v)}; }
    // |a| by clearing the sign bit, as fabs does.
    friend V absolute(V a) { return andNot(broadcast(-0.0f), a); }
    // a with its sign flipped where sign has its sign bit set.
    friend V flipSignBy(V a, V sign) {
        return {Native<N>::bitXor(a.v, (sign & broadcast(-0.0f)).v)};
    }
    // std::max(a, b) and std::min(a, b) per lane: b where a < b (b < a), else
    // a, also where either is NaN.
    friend V maximum(V a, V b) { return {Native<N>::max(b.v, a.v)}; }
    friend V minimum(V a, V b) { return {Native<N>::min(b.v, a.v)}; }
    // The correctly rounded square root, as std::sqrt.
    friend V squareRoot(V a) { return {Native<N>::squareRoot(a.v)}; }
    // All-ones lanes where a is subnormal, as isSubnormal tells from the bits:
    // the magnitude bits less one, unsigned, below the mantissa bits.
    friend V subnormalMask(V a) {
        return fromBits((Lanes<N, uint32_t>)(a.bits() & INT32_MAX) - 1 < 0x007FFFFFu);
    }
    // Bit j set where lane j's sign bit is (all-ones lanes of a mask).
    friend int32_t signBits(V a) { return Native<N>::signBits(a.v); }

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
    void storePair(float* p) const { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), (__m128i)v); }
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
    using Signed = typename V::Bits;
    using Longs = Lanes<N / 2, long long>;  // as __m128i or __m256i
    Bits v;

    static P load(const uint32_t* p) { return {(Bits)Native<N>::loadInts(p)}; }
    void store(uint32_t* p) const { Native<N>::storeInts(p, (Longs)v); }
    static P broadcast(uint32_t x) { return {x + Bits{}}; }

    friend P operator+(P a, P b) { return {a.v + b.v}; }
    friend P operator-(P a, P b) { return {a.v - b.v}; }
    friend P operator*(P a, P b) { return {a.v * b.v}; }  // the low 32 bits
    friend P operator&(P a, P b) { return {a.v & b.v}; }
    friend P operator^(P a, P b) { return {a.v ^ b.v}; }
    friend P shiftLeft(P a, int bits) { return {a.v << bits}; }
    friend P shiftRight(P a, int bits) { return {a.v >> bits}; }
    // All ones where the top bit is set, else zero.
    friend P topBitMask(P a) { return {(Bits)((Signed)a.v >> 31)}; }
    // Every bit inverted where the top bit is set.
    friend P invertUpperHalf(P a) { return {a.v ^ topBitMask(a).v}; }
    // a == b and unsigned a < b as float lane masks.
    friend V equal(P a, P b) { return V::fromBits(a.v == b.v); }
    friend V below(P a, P b) { return V::fromBits(a.v < b.v); }
    // The lanes, all below 2^31, as floats.
    friend V toFloat(P a) { return {__builtin_convertvector((Signed)a.v, typename V::Floats)}; }
    // The high 32 bits of each lane's 64-bit product: the even lanes and the
    // odd ones (shifted down) multiply separately.
    friend P mulHigh(P a, P b) {
        using Wide = Lanes<N / 2, uint64_t>;
        const Wide x = (Wide)a.v, y = (Wide)b.v;
        const Wide even = (Wide)Native<N>::mulEven((Longs)x, (Longs)y);
        const Wide odd = (Wide)Native<N>::mulEven((Longs)(x >> 32), (Longs)(y >> 32));
        return {(Bits)((even >> 32) | (odd & 0xFFFFFFFF00000000u))};
    }
    // base[index] per lane: one gather where the build has it, else a load a lane.
    friend V gather(const float* base, P index) {
#if defined(__AVX2__)
        return {Native<N>::gather(base, (Longs)index.v)};
#else
        V a;
        for (int32_t j = 0; j < N; ++j) a.v[j] = base[index.v[j]];
        return a;
#endif
    }
};

using LaneVector4 = LaneVector<4>;
using LaneVector8 = LaneVector<8>;

}  // namespace TARSK_LANE_VECTOR_BUILD
}  // namespace synth
