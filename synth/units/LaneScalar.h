// LaneScalar: one float lane, the value type the scalar renders hand to the
// units' per-sample steps, which are written once for it and for the SIMD
// lane vectors (LaneVector4, LaneVector8). Its operations are the plain float
// operations; masks are all-ones or all-zero bit patterns, as in the vectors,
// so a step written with select and the bitwise operators means the same
// thing at every width.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace synth {

struct LanePhase1;

struct LaneScalar {
    using Phase = LanePhase1;
    static constexpr int32_t kWidth = 1;
    float v;

    static LaneScalar load(const float* p) { return {*p}; }
    static LaneScalar broadcast(float x) { return {x}; }
    void store(float* p) const { *p = v; }
    // One row of one lane is its own transpose.
    static void transpose(LaneScalar*) {}

    friend LaneScalar operator+(LaneScalar a, LaneScalar b) { return {a.v + b.v}; }
    friend LaneScalar operator-(LaneScalar a, LaneScalar b) { return {a.v - b.v}; }
    friend LaneScalar operator*(LaneScalar a, LaneScalar b) { return {a.v * b.v}; }
    friend LaneScalar operator/(LaneScalar a, LaneScalar b) { return {a.v / b.v}; }
    friend LaneScalar operator&(LaneScalar a, LaneScalar b) { return bits(a.bits() & b.bits()); }
    friend LaneScalar operator|(LaneScalar a, LaneScalar b) { return bits(a.bits() | b.bits()); }
    friend LaneScalar lessThan(LaneScalar a, LaneScalar b) { return mask(a.v < b.v); }
    friend LaneScalar notBelow(LaneScalar a, LaneScalar b) { return mask(a.v >= b.v); }
    friend LaneScalar select(LaneScalar m, LaneScalar a, LaneScalar b) {
        return m.bits() != 0 ? a : b;
    }
    friend LaneScalar andNot(LaneScalar m, LaneScalar a) { return bits(~m.bits() & a.bits()); }
    friend LaneScalar absolute(LaneScalar a) { return {std::fabs(a.v)}; }
    friend LaneScalar flipSignBy(LaneScalar a, LaneScalar sign) {
        return bits(a.bits() ^ (sign.bits() & kSignBit));
    }
    // std::max(a, b) and std::min(a, b).
    friend LaneScalar maximum(LaneScalar a, LaneScalar b) { return a.v < b.v ? b : a; }
    friend LaneScalar minimum(LaneScalar a, LaneScalar b) { return b.v < a.v ? b : a; }
    friend LaneScalar squareRoot(LaneScalar a) { return {std::sqrt(a.v)}; }
    friend int32_t signBits(LaneScalar a) { return static_cast<int32_t>(a.bits() >> 31); }

    uint32_t bits() const { return std::bit_cast<uint32_t>(v); }
    static LaneScalar bits(uint32_t b) { return {std::bit_cast<float>(b)}; }
    static LaneScalar mask(bool set) { return bits(set ? 0xFFFFFFFFu : 0u); }
    static constexpr uint32_t kSignBit = 0x80000000u;
};

// One unsigned 32-bit lane: a phase or a generator state, wrapping as uint32_t.
struct LanePhase1 {
    uint32_t v;

    static LanePhase1 load(const uint32_t* p) { return {*p}; }
    static LanePhase1 broadcast(uint32_t x) { return {x}; }

    friend LanePhase1 operator+(LanePhase1 a, LanePhase1 b) { return {a.v + b.v}; }
    friend LanePhase1 operator-(LanePhase1 a, LanePhase1 b) { return {a.v - b.v}; }
    friend LanePhase1 operator*(LanePhase1 a, LanePhase1 b) { return {a.v * b.v}; }
    friend LanePhase1 operator&(LanePhase1 a, LanePhase1 b) { return {a.v & b.v}; }
    friend LanePhase1 operator^(LanePhase1 a, LanePhase1 b) { return {a.v ^ b.v}; }
    // The high 32 bits of the 64-bit product.
    friend LanePhase1 mulHigh(LanePhase1 a, LanePhase1 b) {
        return {static_cast<uint32_t>((static_cast<uint64_t>(a.v) * b.v) >> 32)};
    }
    friend LanePhase1 shiftLeft(LanePhase1 a, int bits) { return {a.v << bits}; }
    friend LanePhase1 shiftRight(LanePhase1 a, int bits) { return {a.v >> bits}; }
    // All ones where the top bit is set, else zero.
    friend LanePhase1 topBitMask(LanePhase1 a) { return {a.v >= LaneScalar::kSignBit ? ~0u : 0u}; }
    friend LanePhase1 invertUpperHalf(LanePhase1 a) { return {a.v >= 0x80000000u ? ~a.v : a.v}; }
    friend LaneScalar below(LanePhase1 a, LanePhase1 b) { return LaneScalar::mask(a.v < b.v); }
    // Below 2^31, as the vectors convert.
    friend LaneScalar toFloat(LanePhase1 a) {
        return {static_cast<float>(static_cast<int32_t>(a.v))};
    }
};

// base[index].
inline LaneScalar gather(const float* base, LanePhase1 index) {
    return {base[index.v]};
}

// mask ? ifSet() : ifClear(): lanes compute both, one value only the one it
// takes (a division the mask mostly skips, say).
template <class V, class IfSet, class IfClear>
[[gnu::always_inline]] inline V selectEither(V mask, IfSet ifSet, IfClear ifClear) {
    return select(mask, ifSet(), ifClear());
}
template <class IfSet, class IfClear>
[[gnu::always_inline]] inline LaneScalar selectEither(LaneScalar mask, IfSet ifSet,
                                                      IfClear ifClear) {
    return mask.bits() != 0 ? ifSet() : ifClear();
}

// A unit's record (Lanes.h) as the scalar path's values, and back: the same
// bits, one LaneScalar for each float.
template <template <class> class Record>
[[gnu::always_inline]] inline Record<LaneScalar> scalarRecord(const Record<float>& record) {
    return std::bit_cast<Record<LaneScalar>>(record);
}
template <template <class> class Record>
[[gnu::always_inline]] inline Record<float> floatRecord(const Record<LaneScalar>& record) {
    return std::bit_cast<Record<float>>(record);
}

// A step written for lanes, on plain floats: each argument as a LaneScalar,
// the result's value.
template <auto kStep, class... Floats>
[[gnu::always_inline]] inline float onScalars(Floats... values) {
    return kStep(LaneScalar{values}...).v;
}

}  // namespace synth
