// LaneVector8: eight float lanes in an AVX2 register, the vector type the
// units' lane kernels are written against (LaneVector4 is the SSE2 twin).
// Every operation is the IEEE single-precision operation of the scalar code,
// lane by lane; comparisons give all-ones or all-zero lanes for select.
// Include only where the kernels are instantiated for AVX2, in a file
// compiled with -mavx2 (never -mfma).
#pragma once

#include <immintrin.h>

#include <cstdint>

namespace synth {

struct LaneVector8 {
    static constexpr int32_t kWidth = 8;
    __m256 v;

    static LaneVector8 load(const float* p) { return {_mm256_loadu_ps(p)}; }
    static LaneVector8 broadcast(float x) { return {_mm256_set1_ps(x)}; }
    void store(float* p) const { _mm256_storeu_ps(p, v); }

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
    // |a| by clearing the sign bit, as fabs does.
    friend LaneVector8 absolute(LaneVector8 a) {
        return {_mm256_andnot_ps(_mm256_set1_ps(-0.0f), a.v)};
    }
    // a with its sign flipped where sign has its sign bit set.
    friend LaneVector8 flipSignBy(LaneVector8 a, LaneVector8 sign) {
        return {_mm256_xor_ps(a.v, _mm256_and_ps(sign.v, _mm256_set1_ps(-0.0f)))};
    }
};

}  // namespace synth
