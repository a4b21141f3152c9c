// The lane kernels at AVX2 width (8 voices), and the four-lane kernels with
// AVX encodings for batches of up to four. This file alone is compiled with
// -mavx2 (and without -mfma, so no multiply-add is fused); the engine calls
// into it only when the processor reports AVX2. Everything it compiles is a
// lane kernel instantiated for this file's own LaneVector8 and LaneVector4
// (in a namespace of their own, see LaneVector.h), so no code shared with the
// rest of the program is built here with AVX2 instructions.
#include "synth/lanes/Lanes.h"

#if defined(__AVX2__)

#include "synth/lanes/LaneKernelTable.h"
#include "synth/lanes/LaneVector.h"

namespace synth {

namespace {

constexpr LaneKernels kKernels = laneKernelTable<LaneVector8>();
constexpr LaneKernels kNarrowKernels = laneKernelTable<LaneVector4>();

}  // namespace

const LaneKernels* avx2LaneKernels() {
    return &kKernels;
}

const LaneKernels* avx2NarrowLaneKernels() {
    return &kNarrowKernels;
}

}  // namespace synth

#else

namespace synth {

const LaneKernels* avx2LaneKernels() {
    return nullptr;
}

const LaneKernels* avx2NarrowLaneKernels() {
    return nullptr;
}

}  // namespace synth

#endif
