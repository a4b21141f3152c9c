// LaneVector4: four float lanes in an SSE2 register, the vector type the
// units' lane kernels are written against (LaneVector8 is the AVX2 twin).
// Every operation is the IEEE single-precision operation of the scalar code,
// lane by lane; comparisons give all-ones or all-zero lanes for select.
// Include only where the kernels are instantiated for SSE2.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace synth {

struct LaneVector4 {
    static constexpr int32_t kWidth = 4;
    __m128 v;

    static LaneVector4 load(const float* p) { return {_mm_loadu_ps(p)}; }
    static LaneVector4 broadcast(float x) { return {_mm_set1_ps(x)}; }
    void store(float* p) const { _mm_storeu_ps(p, v); }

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
    // |a| by clearing the sign bit, as fabs does.
    friend LaneVector4 absolute(LaneVector4 a) { return {_mm_andnot_ps(_mm_set1_ps(-0.0f), a.v)}; }
    // a with its sign flipped where sign has its sign bit set.
    friend LaneVector4 flipSignBy(LaneVector4 a, LaneVector4 sign) {
        return {_mm_xor_ps(a.v, _mm_and_ps(sign.v, _mm_set1_ps(-0.0f)))};
    }
};

}  // namespace synth
