/*
 * Runs batches of units through the lane kernels, falling back to a unit's own scalar render
 * wherever a lane call would hold only one unit. Filter jobs are grouped by render mode into
 * full-width calls, and whatever is left over of every mode is packed into mixed-mode calls.
 * Channel stages go in chunks of width / 2 channels, one lane per side, while mono DC blockers
 * take one lane each. Callers pass parallel arrays (units and buffers) indexed alike, and each
 * helper reads them from a chunk's first index on.
 */
#include "synth/lanes/LaneScheduler.h"

#include <algorithm>

#include "synth/units/BassBoost.h"
#include "synth/units/DcBlocker.h"
#include "synth/units/VoiceFilter.h"

namespace synth {

LaneSet activeLanes() {
    LaneSet lanes;
    lanes.wide = laneKernels();
    const LaneKernels* narrow = narrowLaneKernels();
    // Without a narrow table, the wide one serves both, so forCount always has a table to return.
    lanes.narrow = narrow != nullptr ? narrow : lanes.wide;
    return lanes;
}

namespace {

// Filters that share a render mode go through that mode's kernel; a lone
// filter renders on its own.
void runFilterLanes(const LaneSet& lanes, int32_t mode, VoiceFilter** filters, const float** in,
                    float** out, int32_t count, int32_t n) {
    // A single filter gains nothing from a lane kernel, so it renders alone.
    if (count == 1) {
        filters[0]->render(in[0], out[0], n);
    } else {
        lanes.forCount(count).filters(mode, filters, in, out, count, n);
    }
}

}  // namespace

// Jobs in one render mode fill lanes of that mode's kernel; what is left over
// of each mode shares the lanes of the mixed kernel.
void runFilterJobs(const LaneSet& lanes, const FilterJob* jobs, int32_t count, int32_t n) {
    // Masked modes run from 0 to the mask, so every mode read below indexes byMode.
    constexpr int32_t kModes = kFilterRenderModeMask + 1;
    const int32_t width = lanes.wide->width;
    // Sized by kMaxFilterJobs, so count must not exceed it.
    int32_t byMode[kModes][kMaxFilterJobs];
    int32_t modeCount[kModes] = {};
    for (int32_t j = 0; j < count; ++j) {
        const int32_t mode = jobs[j].filter->mode & kFilterRenderModeMask;
        // Bypass filters render at once and never take a lane.
        if (mode == static_cast<int32_t>(FilterMode::Bypass)) {
            jobs[j].filter->render(jobs[j].in, jobs[j].out, n);
        } else {
            byMode[mode][modeCount[mode]++] = j;
        }
    }

    VoiceFilter* filters[kMaxLanes];
    const float* in[kMaxLanes];
    float* out[kMaxLanes];
    auto take = [&](int32_t lane, int32_t job) {
        filters[lane] = jobs[job].filter;
        in[lane] = jobs[job].in;
        out[lane] = jobs[job].out;
    };
    int32_t leftOver[kMaxFilterJobs];
    int32_t leftOverCount = 0;
    int32_t leftOverModes = 0;
    for (int32_t mode = 0; mode < kModes; ++mode) {
        const int32_t total = modeCount[mode];
        // Whole lane calls only: width 4 and total 6 give full 4, one call of four lanes, with
        // jobs 4 and 5 left over.
        const int32_t full = total - total % width;
        for (int32_t first = 0; first < full; first += width) {
            for (int32_t lane = 0; lane < width; ++lane) take(lane, byMode[mode][first + lane]);
            runFilterLanes(lanes, mode, filters, in, out, width, n);
        }
        // Counts the modes that contribute leftovers. If only one does, its leftovers are fewer
        // than width, fit one call, and share a mode.
        if (full < total) ++leftOverModes;
        for (int32_t j = full; j < total; ++j) leftOver[leftOverCount++] = byMode[mode][j];
    }
    for (int32_t first = 0; first < leftOverCount; first += width) {
        const int32_t used = std::min(width, leftOverCount - first);
        for (int32_t lane = 0; lane < used; ++lane) take(lane, leftOver[first + lane]);
        // One leftover mode keeps its own kernel; for example, two mode-A and one mode-B leftover
        // at width 4 give used 3 and two modes, so they go to mixedFilters.
        if (leftOverModes == 1 || used == 1) {
            runFilterLanes(lanes, filters[0]->mode & kFilterRenderModeMask, filters, in, out, used,
                           n);
        } else {
            lanes.forCount(used).mixedFilters(filters, in, out, used, n);
        }
    }
}

namespace {

// A channel stage in lane calls of width / 2 channels each (one lane per
// side): inLanes(kernels, first, chunk) for two or more channels, alone(first)
// for a lone channel, whose scalar unit already runs its two sides side by side.
template <class InLanes, class Alone>
void forChannelChunks(const LaneSet& lanes, int32_t count, InLanes inLanes, Alone alone) {
    // Each channel takes two lanes: width 8 gives four channels per call, through the table that
    // forCount picks for 2 * chunk lanes.
    const int32_t perCall = lanes.wide->width / 2;
    for (int32_t first = 0; first < count; first += perCall) {
        const int32_t chunk = std::min(perCall, count - first);
        // A trailing lone channel, or any channel when width / 2 is 1, renders with its scalar
        // unit.
        if (chunk == 1) {
            alone(first);
        } else {
            inLanes(lanes.forCount(2 * chunk), first, chunk);
        }
    }
}

}  // namespace

void runStereoDcBlockers(const LaneSet& lanes, DcBlocker* const* blockers, float* const* buffers,
                         int32_t count, int32_t n) {
    forChannelChunks(
        lanes, count,
        [&](const LaneKernels& kernels, int32_t first, int32_t chunk) {
            kernels.stereoDcBlockers(blockers + first, buffers + first, chunk, n);
        },
        [&](int32_t k) { blockers[k]->renderStereo(buffers[k], buffers[k], n); });
}

void runDcBlockersThenBassBoosts(const LaneSet& lanes, DcBlocker* const* blockers,
                                 BassBoost* const* boosts, float* const* buffers, int32_t count,
                                 int32_t n) {
    forChannelChunks(
        lanes, count,
        [&](const LaneKernels& kernels, int32_t first, int32_t chunk) {
            // A chunk where no channel boosts early needs only the stereo DC blockers.
            bool anyBoost = false;
            for (int32_t k = first; k < first + chunk; ++k)
                anyBoost = anyBoost || boosts[k] != nullptr;
            if (anyBoost) {
                kernels.dcBlockersThenBassBoosts(blockers + first, boosts + first, buffers + first,
                                                 chunk, n);
            } else {
                kernels.stereoDcBlockers(blockers + first, buffers + first, chunk, n);
            }
        },
        [&](int32_t k) {
            blockers[k]->renderStereo(buffers[k], buffers[k], n);
            // The boost follows the blocker, in the same order as the combined kernel.
            if (boosts[k] != nullptr) boosts[k]->render(buffers[k], n);
        });
}

void runBassBoosts(const LaneSet& lanes, BassBoost* const* boosts, float* const* buffers,
                   int32_t count, int32_t n) {
    forChannelChunks(
        lanes, count,
        [&](const LaneKernels& kernels, int32_t first, int32_t chunk) {
            kernels.bassBoosts(boosts + first, buffers + first, chunk, n);
        },
        [&](int32_t k) { boosts[k]->render(buffers[k], n); });
}

void runDcBlockers(const LaneSet& lanes, DcBlocker* const* blockers, float* const* buffers,
                   int32_t count, int32_t n) {
    // Mono blockers use one lane per buffer, so chunks fill the full width.
    for (int32_t first = 0; first < count; first += lanes.wide->width) {
        const int32_t chunk = std::min(lanes.wide->width, count - first);
        if (chunk == 1) {
            blockers[first]->renderMono(buffers[first], buffers[first], n);
        } else {
            lanes.forCount(chunk).dcBlockers(blockers + first, buffers + first, chunk, n);
        }
    }
}

}  // namespace synth
