// The AVX2 path's kernels, eight lanes and four, built with AVX-512's
// encodings: the same operations on the same register widths, but with 32
// vector registers instead of 16, so the long voice chain keeps its state in
// registers instead of spilling it. This file alone is compiled with
// -mavx512f -mavx512vl (and without -mfma); the engine calls into it only when
// the processor reports AVX-512 VL. Its vector types live in a namespace of
// their own, as in the AVX2 file.
#include "synth/lanes/Lanes.h"

#if defined(__AVX512VL__)

#include "synth/lanes/LaneKernelTable.h"
#include "synth/lanes/LaneVector.h"

namespace synth {

namespace {

constexpr LaneKernels kKernels = laneKernelTable<LaneVector8>();
constexpr LaneKernels kNarrowKernels = laneKernelTable<LaneVector4>();

}  // namespace

const LaneKernels* avx512LaneKernels() {
    return &kKernels;
}

const LaneKernels* avx512NarrowLaneKernels() {
    return &kNarrowKernels;
}

}  // namespace synth

#else

namespace synth {

const LaneKernels* avx512LaneKernels() {
    return nullptr;
}

const LaneKernels* avx512NarrowLaneKernels() {
    return nullptr;
}

}  // namespace synth

#endif
