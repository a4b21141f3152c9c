#include "tools/capture/FrameCost.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "content/SceneTable.h"

namespace capture {
namespace {

// Sizes bench_content measures, in pixels.
constexpr double kBenchPixels[] = {160.0 * 90, 320.0 * 180, 640.0 * 360, 1280.0 * 720};
constexpr size_t kBenchSizes = std::size(kBenchPixels);

struct SceneCost {
    std::string_view scene;
    double milliseconds[kBenchSizes];  // CPU time per frame at each bench size
};

// bench_content --benchmark_filter=SceneFrame: CPU milliseconds per frame
// (all the driver's threads), llvmpipe on a shared 2-core build machine.
// Measure again when a scene's shaders change much: a stale figure only makes
// the parts' lengths less even, never their frames wrong.
constexpr SceneCost kSceneCosts[] = {
    {"lavaIntro", {9.2, 30, 107, 425}},
    {"mountain", {38, 135, 556, 2307}},
    {"lavaScene2", {18, 63, 235, 983}},
    {"outro", {47, 163, 597, 2363}},
};
static_assert(std::size(kSceneCosts) == std::size(content::kRunningOrder));

// No frame is free: even an empty one is read back and encoded.
constexpr double kLeastCost = 0.01;

// The scene shown at seconds; after the show, its last scene.
const SceneCost& sceneAt(double seconds) {
    double end = 0.0;
    for (size_t i = 0; i < std::size(content::kRunningOrder); ++i) {
        end += content::kRunningOrder[i].seconds;
        if (seconds < end) return kSceneCosts[i];
    }
    return kSceneCosts[std::size(kSceneCosts) - 1];
}

// Straight between the two bench sizes around pixels; beyond the smallest or
// the largest, in proportion to the pixels (the shaders' work is per pixel).
double costAtPixels(const SceneCost& cost, double pixels) {
    if (pixels <= kBenchPixels[0]) return cost.milliseconds[0] * pixels / kBenchPixels[0];
    size_t upper = 1;
    while (upper < kBenchSizes && pixels > kBenchPixels[upper]) ++upper;
    if (upper == kBenchSizes) {
        return cost.milliseconds[kBenchSizes - 1] * pixels / kBenchPixels[kBenchSizes - 1];
    }
    const double x0 = kBenchPixels[upper - 1], x1 = kBenchPixels[upper];
    const double y0 = cost.milliseconds[upper - 1], y1 = cost.milliseconds[upper];
    return y0 + (y1 - y0) * (pixels - x0) / (x1 - x0);
}

}  // namespace

double predictedFrameCost(double seconds, int width, int height) {
    return std::max(kLeastCost,
                    costAtPixels(sceneAt(seconds), static_cast<double>(width) * height));
}

std::vector<double> predictedFrameCosts(double from, int fps, int frames, int width, int height) {
    std::vector<double> costs;
    costs.reserve(static_cast<size_t>(std::max(frames, 0)));
    for (int i = 0; i < frames; ++i) {
        costs.push_back(predictedFrameCost(from + static_cast<double>(i) / fps, width, height));
    }
    return costs;
}

}  // namespace capture
