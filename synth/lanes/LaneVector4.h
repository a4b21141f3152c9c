// LaneVector4: four float lanes in an SSE2 register, the vector type the
// units' lane kernels are written against (LaneVector8 is the AVX2 twin).
// Every operation is the IEEE single-precision operation of the scalar code,
// lane by lane; comparisons give all-ones or all-zero lanes for select.
// Include only where the kernels are instantiated: the SSE2 kernels' file,
// and the AVX2 and AVX-512 kernels' files, which build their narrow batches'
// kernels on it with their own encodings.
#pragma once

#include <emmintrin.h>
#include <immintrin.h>
#include <xmmintrin.h>

#include <cstdint>

// Built with other encodings, the type lives in a namespace of its own, so no
// inline function or kernel compiled that way ever stands in for its SSE2
// twin: the builds share no symbol.
#if defined(__AVX512VL__)
#define TARSK_LANE_VECTOR4_BUILD evex
#elif defined(__AVX__)
#define TARSK_LANE_VECTOR4_BUILD vex
#else
#define TARSK_LANE_VECTOR4_BUILD sse2
#endif

namespace synth {
inline namespace TARSK_LANE_VECTOR4_BUILD {

struct LanePhase4;

struct LaneVector4 {
    using Phase = LanePhase4;
    static constexpr int32_t kWidth = 4;
    __m128 v;

    static LaneVector4 load(const float* p) { return {_mm_loadu_ps(p)}; }
    static LaneVector4 broadcast(float x) { return {_mm_set1_ps(x)}; }
    void store(float* p) const { _mm_storeu_ps(p, v); }
    // Rows become columns: lane j of rows[k] swaps with lane k of rows[j].
    static void transpose(LaneVector4* rows) {
        _MM_TRANSPOSE4_PS(rows[0].v, rows[1].v, rows[2].v, rows[3].v);
    }

    friend LaneVector4 operator+(LaneVector4 a, LaneVector4 b) { return {_mm_add_ps(a.v, b.v)}; }
    friend LaneVector4 operator-(LaneVector4 a, LaneVector4 b) { return {_mm_sub_ps(a.v, b.v)}; }
    friend LaneVector4 operator*(LaneVector4 a, LaneVector4 b) { return {_mm_mul_ps(a.v, b.v)}; }
    friend LaneVector4 operator/(LaneVector4 a, LaneVector4 b) { return {_mm_div_ps(a.v, b.v)}; }
    friend LaneVector4 operator&(LaneVector4 a, LaneVector4 b) { return {_mm_and_ps(a.v, b.v)}; }
    friend LaneVector4 operator|(LaneVector4 a, LaneVector4 b) { return {_mm_or_ps(a.v, b.v)}; }
    // a < b per lane (false where either is NaN, like the scalar comparison).
    friend LaneVector4 lessThan(LaneVector4 a, LaneVector4 b) { return {_mm_cmplt_ps(a.v, b.v)}; }
    // mask ? a : b per lane.
    friend LaneVector4 select(LaneVector4 mask, LaneVector4 a, LaneVector4 b) {
        return {_mm_or_ps(_mm_and_ps(mask.v, a.v), _mm_andnot_ps(mask.v, b.v))};
    }
    // ~mask & a per lane.
    friend LaneVector4 andNot(LaneVector4 mask, LaneVector4 a) {
        return {_mm_andnot_ps(mask.v, a.v)};
    }
    // |a| by clearing the sign bit, as fabs does.
    friend LaneVector4 absolute(LaneVector4 a) { return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)}; }
    // a with its sign flipped where sign has its sign bit set.
    friend LaneVector4 flipSignBy(LaneVector4 a, LaneVector4 sign) {
        return {_mm_xor_ps(a.v, _mm_and_ps(sign.v, _mm_set1_ps(-0.0f)))};
    }

    // Pair kernels carry one stereo signal in lanes 0 (left) and 1 (right),
    // the other two zero where not told otherwise.

    // Lanes 0 and 1 from p[0] and p[1], one 64-bit load.
    static LaneVector4 loadPair(const float* p) {
        return {_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)))};
    }
    // Lane 0 from *left, lane 1 from *right.
    static LaneVector4 loadSides(const float* left, const float* right) {
        return {_mm_unpacklo_ps(_mm_load_ss(left), _mm_load_ss(right))};
    }
    // Lanes 0 and 1 to p[0] and p[1], one 64-bit store.
    void storePair(float* p) const {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v));
    }
    // Lane 0 to *p.
    void storeFirst(float* p) const { _mm_store_ss(p, v); }
    // Lanes 0 and 1 swapped (and 2 with 3).
    friend LaneVector4 swapPairs(LaneVector4 a) {
        return {_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(2, 3, 0, 1))};
    }
    // Lanes 0 and 1 of a, then lanes 0 and 1 of b.
    friend LaneVector4 joinPairs(LaneVector4 a, LaneVector4 b) { return {_mm_movelh_ps(a.v, b.v)}; }
    // Lane 0 in every lane.
    friend LaneVector4 spreadFirst(LaneVector4 a) {
        return {_mm_shuffle_ps(a.v, a.v, _MM_SHUFFLE(0, 0, 0, 0))};
    }
    // std::max(a, b) per lane: b where a < b, else a (a where either is NaN).
    // maxps gives its second operand unless the first is greater, so b goes first.
    friend LaneVector4 maximum(LaneVector4 a, LaneVector4 b) { return {_mm_max_ps(b.v, a.v)}; }
    // std::min(a, b) per lane: b where b < a, else a.
    friend LaneVector4 minimum(LaneVector4 a, LaneVector4 b) { return {_mm_min_ps(b.v, a.v)}; }
    // The correctly rounded square root, as std::sqrt.
    friend LaneVector4 squareRoot(LaneVector4 a) { return {_mm_sqrt_ps(a.v)}; }
    // a >= b per lane (false where either is NaN, like the scalar comparison).
    friend LaneVector4 notBelow(LaneVector4 a, LaneVector4 b) { return {_mm_cmpge_ps(a.v, b.v)}; }
    // All-ones lanes where a is subnormal, as isSubnormal tells from the bits:
    // the magnitude bits less one, unsigned, below the mantissa bits.
    friend LaneVector4 subnormalMask(LaneVector4 a) {
        const __m128i magnitude = _mm_and_si128(_mm_castps_si128(a.v), _mm_set1_epi32(0x7FFFFFFF));
        const __m128i less = _mm_sub_epi32(magnitude, _mm_set1_epi32(1));
        const __m128i sign = _mm_set1_epi32(static_cast<int32_t>(0x80000000u));
        const __m128i limit = _mm_set1_epi32(static_cast<int32_t>(0x007FFFFFu ^ 0x80000000u));
        return {_mm_castsi128_ps(_mm_cmplt_epi32(_mm_xor_si128(less, sign), limit))};
    }
    // Bit j set where lane j's sign bit is (all-ones lanes of a mask).
    friend int32_t signBits(LaneVector4 a) { return _mm_movemask_ps(a.v); }
};

// The same number of unsigned 32-bit lanes: oscillator phases, wrapping as
// uint32_t does.
struct LanePhase4 {
    __m128i v;

    static LanePhase4 load(const uint32_t* p) {
        return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
    }
    static LanePhase4 broadcast(uint32_t x) { return {_mm_set1_epi32(static_cast<int32_t>(x))}; }
    void store(uint32_t* p) const { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

    friend LanePhase4 operator+(LanePhase4 a, LanePhase4 b) { return {_mm_add_epi32(a.v, b.v)}; }
    friend LanePhase4 operator-(LanePhase4 a, LanePhase4 b) { return {_mm_sub_epi32(a.v, b.v)}; }
    // The low 32 bits of each lane's product, as uint32_t multiplication wraps.
    // SSE2 multiplies only the even lanes, so the odd ones go through a shift.
    friend LanePhase4 operator*(LanePhase4 a, LanePhase4 b) {
        const __m128i even = _mm_mul_epu32(a.v, b.v);
        const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a.v, 32), _mm_srli_epi64(b.v, 32));
        return {_mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                                   _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)))};
    }
    // The high 32 bits of each lane's 64-bit product; the even lanes and the
    // odd ones (shifted down) multiply separately.
    friend LanePhase4 mulHigh(LanePhase4 a, LanePhase4 b) {
        const auto even = _mm_mul_epu32(a.v, b.v);
        const auto odd = _mm_mul_epu32(_mm_srli_epi64(a.v, 32), _mm_srli_epi64(b.v, 32));
        const auto oddLanes = _mm_set1_epi64x(static_cast<int64_t>(0xFFFFFFFF00000000ull));
        return {_mm_or_si128(_mm_srli_epi64(even, 32), _mm_and_si128(odd, oddLanes))};
    }
    friend LanePhase4 operator&(LanePhase4 a, LanePhase4 b) { return {_mm_and_si128(a.v, b.v)}; }
    friend LanePhase4 operator^(LanePhase4 a, LanePhase4 b) { return {_mm_xor_si128(a.v, b.v)}; }
    friend LanePhase4 shiftLeft(LanePhase4 a, int bits) { return {_mm_slli_epi32(a.v, bits)}; }
    // All ones where the top bit is set, else zero.
    friend LanePhase4 topBitMask(LanePhase4 a) { return {_mm_srai_epi32(a.v, 31)}; }
    friend LanePhase4 shiftRight(LanePhase4 a, int bits) { return {_mm_srli_epi32(a.v, bits)}; }
    // Every bit inverted where the top bit is set.
    friend LanePhase4 invertUpperHalf(LanePhase4 a) {
        return {_mm_xor_si128(a.v, _mm_srai_epi32(a.v, 31))};
    }
    // a == b as a float lane mask.
    friend LaneVector4 equal(LanePhase4 a, LanePhase4 b) {
        return {_mm_castsi128_ps(_mm_cmpeq_epi32(a.v, b.v))};
    }
    // Unsigned a < b as a float lane mask.
    friend LaneVector4 below(LanePhase4 a, LanePhase4 b) {
        const __m128i sign = _mm_set1_epi32(static_cast<int32_t>(0x80000000u));
        return {
            _mm_castsi128_ps(_mm_cmplt_epi32(_mm_xor_si128(a.v, sign), _mm_xor_si128(b.v, sign)))};
    }
    // The lanes, all below 2^31, as floats.
    friend LaneVector4 toFloat(LanePhase4 a) { return {_mm_cvtepi32_ps(a.v)}; }
};

// base[index] per lane: one gather where the build has it, else four loads
// put together in registers.
inline LaneVector4 gather(const float* base, LanePhase4 index) {
#if defined(__AVX2__)
    return {_mm_i32gather_ps(base, index.v, sizeof(float))};
#else
    alignas(16) uint32_t at[LaneVector4::kWidth];
    _mm_store_si128(reinterpret_cast<__m128i*>(at), index.v);
    return {_mm_setr_ps(base[at[0]], base[at[1]], base[at[2]], base[at[3]])};
#endif
}

}  // namespace TARSK_LANE_VECTOR4_BUILD
}  // namespace synth
