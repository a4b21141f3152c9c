// The lane kernels at SSE2 width (4 voices), part of the x86-64 baseline.
#include "synth/lanes/Lanes.h"

#if defined(__SSE2__)

#include "synth/lanes/LaneKernelTable.h"
#include "synth/lanes/LaneVector.h"

namespace synth {

namespace {

constexpr LaneKernels kKernels = laneKernelTable<LaneVector4>();

}  // namespace

const LaneKernels* sse2LaneKernels() {
    return &kKernels;
}

}  // namespace synth

#else

namespace synth {

const LaneKernels* sse2LaneKernels() {
    return nullptr;
}

}  // namespace synth

#endif
