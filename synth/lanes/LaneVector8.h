// LaneVector8: eight float lanes in an AVX2 register, the vector type the
// units' lane kernels are written against (LaneVector4 is the SSE2 twin).
// Every operation is the IEEE single-precision operation of the scalar code,
// lane by lane; comparisons give all-ones or all-zero lanes for select.
// Include only where the kernels are instantiated for AVX2, in a file
// compiled with -mavx2 or -mavx512vl (never -mfma).
#pragma once

#include <immintrin.h>

#include <cstdint>

// Built with AVX-512's encodings, the type lives in a namespace of its own,
// so nothing compiled that way ever stands in for the AVX2 build's code.
#if defined(__AVX512VL__)
#define TARSK_LANE_VECTOR8_BUILD evex
#else
#define TARSK_LANE_VECTOR8_BUILD avx2
#endif

namespace synth {
inline namespace TARSK_LANE_VECTOR8_BUILD {

struct LanePhase8;

struct LaneVector8 {
    using Phase = LanePhase8;
    static constexpr int32_t kWidth = 8;
    __m256 v;

    static LaneVector8 load(const float* p) { return {_mm256_loadu_ps(p)}; }
    static LaneVector8 broadcast(float x) { return {_mm256_set1_ps(x)}; }
    void store(float* p) const { _mm256_storeu_ps(p, v); }
    // Rows become columns: lane j of rows[k] swaps with lane k of rows[j].
    static void transpose(LaneVector8* rows) {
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

    friend LaneVector8 operator+(LaneVector8 a, LaneVector8 b) { return {_mm256_add_ps(a.v, b.v)}; }
    friend LaneVector8 operator-(LaneVector8 a, LaneVector8 b) { return {_mm256_sub_ps(a.v, b.v)}; }
    friend LaneVector8 operator*(LaneVector8 a, LaneVector8 b) { return {_mm256_mul_ps(a.v, b.v)}; }
    friend LaneVector8 operator/(LaneVector8 a, LaneVector8 b) { return {_mm256_div_ps(a.v, b.v)}; }
    friend LaneVector8 operator&(LaneVector8 a, LaneVector8 b) { return {_mm256_and_ps(a.v, b.v)}; }
    friend LaneVector8 operator|(LaneVector8 a, LaneVector8 b) { return {_mm256_or_ps(a.v, b.v)}; }
    // a < b per lane (false where either is NaN, like the scalar comparison).
    friend LaneVector8 lessThan(LaneVector8 a, LaneVector8 b) {
        return {_mm256_cmp_ps(a.v, b.v, _CMP_LT_OQ)};
    }
    // mask ? a : b per lane.
    friend LaneVector8 select(LaneVector8 mask, LaneVector8 a, LaneVector8 b) {
        return {_mm256_or_ps(_mm256_and_ps(mask.v, a.v), _mm256_andnot_ps(mask.v, b.v))};
    }
    // ~mask & a per lane.
    friend LaneVector8 andNot(LaneVector8 mask, LaneVector8 a) {
        return {_mm256_andnot_ps(mask.v, a.v)};
    }
    // std::max(a, b) and std::min(a, b) per lane, as LaneVector4's.
    friend LaneVector8 maximum(LaneVector8 a, LaneVector8 b) { return {_mm256_max_ps(b.v, a.v)}; }
    friend LaneVector8 minimum(LaneVector8 a, LaneVector8 b) { return {_mm256_min_ps(b.v, a.v)}; }
    // The lanes' sign bits, lane j in bit j: which lanes of a mask are set.
    friend int32_t signBits(LaneVector8 a) { return _mm256_movemask_ps(a.v); }
    // |a| by clearing the sign bit, as fabs does.
    friend LaneVector8 absolute(LaneVector8 a) {
        return {_mm256_andnot_ps(_mm256_set1_ps(-0.0f), a.v)};
    }
    // a with its sign flipped where sign has its sign bit set.
    friend LaneVector8 flipSignBy(LaneVector8 a, LaneVector8 sign) {
        return {_mm256_xor_ps(a.v, _mm256_and_ps(sign.v, _mm256_set1_ps(-0.0f)))};
    }
};

// The same number of unsigned 32-bit lanes: oscillator phases, wrapping as
// uint32_t does.
struct LanePhase8 {
    __m256i v;

    static LanePhase8 load(const uint32_t* p) {
        return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))};
    }
    static LanePhase8 broadcast(uint32_t x) { return {_mm256_set1_epi32(static_cast<int32_t>(x))}; }
    void store(uint32_t* p) const { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

    friend LanePhase8 operator+(LanePhase8 a, LanePhase8 b) { return {_mm256_add_epi32(a.v, b.v)}; }
    friend LanePhase8 operator-(LanePhase8 a, LanePhase8 b) { return {_mm256_sub_epi32(a.v, b.v)}; }
    // The low 32 bits of each lane's product, as uint32_t multiplication wraps.
    friend LanePhase8 operator*(LanePhase8 a, LanePhase8 b) {
        return {_mm256_mullo_epi32(a.v, b.v)};
    }
    // The high 32 bits of each lane's 64-bit product; the even lanes and the
    // odd ones (shifted down) multiply separately.
    friend LanePhase8 mulHigh(LanePhase8 a, LanePhase8 b) {
        const auto even = _mm256_mul_epu32(a.v, b.v);
        const auto odd = _mm256_mul_epu32(_mm256_srli_epi64(a.v, 32), _mm256_srli_epi64(b.v, 32));
        const auto oddLanes = _mm256_set1_epi64x(static_cast<int64_t>(0xFFFFFFFF00000000ull));
        return {_mm256_or_si256(_mm256_srli_epi64(even, 32), _mm256_and_si256(odd, oddLanes))};
    }
    friend LanePhase8 operator&(LanePhase8 a, LanePhase8 b) { return {_mm256_and_si256(a.v, b.v)}; }
    friend LanePhase8 operator^(LanePhase8 a, LanePhase8 b) { return {_mm256_xor_si256(a.v, b.v)}; }
    friend LanePhase8 shiftLeft(LanePhase8 a, int bits) { return {_mm256_slli_epi32(a.v, bits)}; }
    // All ones where the top bit is set, else zero.
    friend LanePhase8 topBitMask(LanePhase8 a) { return {_mm256_srai_epi32(a.v, 31)}; }
    friend LanePhase8 shiftRight(LanePhase8 a, int bits) { return {_mm256_srli_epi32(a.v, bits)}; }
    // Every bit inverted where the top bit is set.
    friend LanePhase8 invertUpperHalf(LanePhase8 a) {
        return {_mm256_xor_si256(a.v, _mm256_srai_epi32(a.v, 31))};
    }
    // a == b as a float lane mask.
    friend LaneVector8 equal(LanePhase8 a, LanePhase8 b) {
        return {_mm256_castsi256_ps(_mm256_cmpeq_epi32(a.v, b.v))};
    }
    // Unsigned a < b as a float lane mask.
    friend LaneVector8 below(LanePhase8 a, LanePhase8 b) {
        const __m256i sign = _mm256_set1_epi32(static_cast<int32_t>(0x80000000u));
        return {_mm256_castsi256_ps(
            _mm256_cmpgt_epi32(_mm256_xor_si256(b.v, sign), _mm256_xor_si256(a.v, sign)))};
    }
    // The lanes, all below 2^31, as floats.
    friend LaneVector8 toFloat(LanePhase8 a) { return {_mm256_cvtepi32_ps(a.v)}; }
};

// base[index] per lane, in one gather.
inline LaneVector8 gather(const float* base, LanePhase8 index) {
    return {_mm256_i32gather_ps(base, index.v, sizeof(float))};
}

}  // namespace TARSK_LANE_VECTOR8_BUILD
}  // namespace synth
