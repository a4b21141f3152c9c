/*
 * Picks which lane-kernel path runs and hands out that path's kernel tables. lanePath resolves the
 * path lazily on first use. A name in the environment variable wins if the processor runs that
 * path; otherwise bestLanePath takes the widest runnable one. The result is cached in a relaxed
 * atomic, and setLanePath overwrites it. The table getters and lanePathName index kPaths by the
 * enum value.
 */
#include "synth/lanes/Lanes.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

namespace synth {

namespace {

constexpr const char* kLanePathVariable = "TARSK_SYNTH_LANES";
// No LanePath has the value -1, so it marks the cache as not yet resolved.
constexpr int32_t kUnresolved = -1;

std::atomic<int32_t> gLanePath{kUnresolved};

// A path runs only where the build holds its kernel table and, for AVX2 and AVX-512, the processor
// reports the features. Scalar always runs.
bool processorRuns(LanePath path) {
    switch (path) {
        case LanePath::Scalar:
            return true;
        case LanePath::Sse2:
            return sse2LaneKernels() != nullptr;
        case LanePath::Avx2:
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
            // Also checks that the operating system saves the wide registers.
            return avx2LaneKernels() != nullptr && __builtin_cpu_supports("avx2");
#else
            return false;
#endif
        case LanePath::Avx512:
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
            return avx512LaneKernels() != nullptr && __builtin_cpu_supports("avx512f") &&
                   __builtin_cpu_supports("avx512vl");
#else
            return false;
#endif
    }
    // Reached only by a value outside the enum.
    return false;
}

LanePath resolve() {
    const char* wanted = std::getenv(kLanePathVariable);
    if (wanted != nullptr) {
        // An unknown name, or one the processor can't run, falls back to the best path instead of
        // failing.
        for (LanePath path : {LanePath::Scalar, LanePath::Sse2, LanePath::Avx2, LanePath::Avx512}) {
            if (std::strcmp(wanted, lanePathName(path)) == 0 && processorRuns(path)) return path;
        }
    }
    return bestLanePath();
}

}  // namespace

LanePath bestLanePath() {
    if (processorRuns(LanePath::Avx512)) return LanePath::Avx512;
    if (processorRuns(LanePath::Avx2)) return LanePath::Avx2;
    if (processorRuns(LanePath::Sse2)) return LanePath::Sse2;
    return LanePath::Scalar;
}

LanePath lanePath() {
    int32_t path = gLanePath.load(std::memory_order_relaxed);
    if (path == kUnresolved) {
        path = static_cast<int32_t>(resolve());
        gLanePath.store(path, std::memory_order_relaxed);
    }
    return static_cast<LanePath>(path);
}

void setLanePath(LanePath path) {
    const LanePath usable = processorRuns(path) ? path : bestLanePath();
    gLanePath.store(static_cast<int32_t>(usable), std::memory_order_relaxed);
}

namespace {

// Each path's kernels, wide and four-lane, and its name, in LanePath order.
struct PathEntry {
    const LaneKernels* (*wide)();
    const LaneKernels* (*narrow)();
    const char* name;
};
// The scalar row's getter, so laneKernels() returns null on that path.
const LaneKernels* noKernels() {
    return nullptr;
}
// Rows must stay in LanePath order because the enum value indexes them. The sse2 row serves one
// four-lane table for both widths.
constexpr PathEntry kPaths[] = {
    {&noKernels, &noKernels, "scalar"},
    {&sse2LaneKernels, &sse2LaneKernels, "sse2"},
    {&avx2LaneKernels, &avx2NarrowLaneKernels, "avx2"},
    {&avx512LaneKernels, &avx512NarrowLaneKernels, "avx512"},
};

}  // namespace

const LaneKernels* laneKernels() {
    return kPaths[static_cast<int32_t>(lanePath())].wide();
}

const LaneKernels* narrowLaneKernels() {
    return kPaths[static_cast<int32_t>(lanePath())].narrow();
}

const char* lanePathName(LanePath path) {
    return kPaths[static_cast<int32_t>(path)].name;
}

}  // namespace synth
