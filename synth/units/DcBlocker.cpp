/*
 * Implements the DC blocker's block loops. Each loop lifts the float state into LaneScalar
 * records, steps every sample with the shared step code, then stores the state back so the next
 * block continues.
 */
#include "synth/units/DcBlocker.h"

#include "synth/units/LaneScalar.h"
#include "synth/units/SynthMath.h"

namespace synth {

void DcBlocker::reset() {
    // Only the histories are cleared; the pole in coefs is kept.
    state = {};
}

void DcBlocker::renderMono(const float* in, float* out, int32_t n) {
    const LaneScalar r{coefs.pole};
    const LaneScalar offset{kDenormalOffset};
    DcBlockerSide<LaneScalar> side = scalarRecord(state.left);
    // Mono processing uses only the left side's state, and the right side stays untouched.
    for (int32_t i = 0; i < n; ++i) out[i] = side.step(LaneScalar{in[i]}, r, offset).v;
    state.left = floatRecord(side);
}

void DcBlocker::renderStereo(const float* in, float* out, int32_t n) {
    const LaneScalar r{coefs.pole};
    const LaneScalar offset{kDenormalOffset};
    DcBlockerState<LaneScalar> s = scalarRecord(state);
    for (int32_t i = 0; i < n; ++i) {
        // Read both sides before writing: in and out may be the same frame.
        const LaneScalar left{in[2 * i]};
        const LaneScalar right{in[2 * i + 1]};
        out[2 * i] = s.left.step(left, r, offset).v;
        out[2 * i + 1] = s.right.step(right, r, offset).v;
    }
    // Writing the state back keeps the filter continuous across blocks.
    state = floatRecord(s);
}

}  // namespace synth
