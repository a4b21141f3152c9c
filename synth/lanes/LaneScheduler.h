// LaneScheduler: how the engine fills the lane kernels. Filter jobs are
// sorted by render mode into full lanes of one mode's kernel, the rest into
// the mixed-mode kernel; channel stages go in calls of width / 2 channels,
// one lane per side, a lone channel through its scalar unit (which already
// runs both sides at once). Every call gives the bits of the scalar renders.
#pragma once

#include <cstdint>

#include "synth/lanes/Lanes.h"

namespace synth {

struct BassBoost;
struct DcBlocker;
struct VoiceFilter;

// The lane kernels in use: the widest, and the path's four-lane ones for
// batches they fill.
struct LaneSet {
    const LaneKernels* wide = nullptr;  // null on the scalar path
    const LaneKernels* narrow = nullptr;

    const LaneKernels& forCount(int32_t count) const {
        return count <= narrow->width ? *narrow : *wide;
    }
};

// The path's kernels (wide null on the scalar path).
LaneSet activeLanes();

// The most filter jobs one call takes: two filters for each of 64 voices.
constexpr int32_t kMaxFilterJobs = 128;

// One VoiceFilter::render call: filter, source and destination (stride 1).
struct FilterJob {
    VoiceFilter* filter;
    const float* in;
    float* out;
};

// Runs every job as VoiceFilter::render would; the jobs' filters are
// distinct, so their order does not matter.
void runFilterJobs(const LaneSet& lanes, const FilterJob* jobs, int32_t count, int32_t n);

// Up to width blocks of DcBlocker::renderMono in place, in lanes.
void runDcBlockers(const LaneSet& lanes, DcBlocker* const* blockers, float* const* buffers,
                   int32_t count, int32_t n);

// Channel stages, one lane per side: DcBlocker::renderStereo in place...
void runStereoDcBlockers(const LaneSet& lanes, DcBlocker* const* blockers, float* const* buffers,
                         int32_t count, int32_t n);
// ...the same with each channel's bass boost (null: none) right after it in
// the same lanes...
void runDcBlockersThenBassBoosts(const LaneSet& lanes, DcBlocker* const* blockers,
                                 BassBoost* const* boosts, float* const* buffers, int32_t count,
                                 int32_t n);
// ...and BassBoost::render.
void runBassBoosts(const LaneSet& lanes, BassBoost* const* boosts, float* const* buffers,
                   int32_t count, int32_t n);

}  // namespace synth
