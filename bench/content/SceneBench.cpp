// Milliseconds per frame of each scene at 640 x 360 on the GL driver in use
// (Mesa's llvmpipe on the build machines): the scene's whole pass chain drawn
// by the show's frame code, read back once, at one representative time each.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "show/ShowPicture.h"
#include "show/Window.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 360;
// llvmpipe takes tens to hundreds of milliseconds a frame: a few frames suffice.
constexpr int kIterations = 5;

// Show times (seconds) inside each scene, away from its fades.
constexpr double kLavaIntroTime = 10.0;    // lava rising to the wall
constexpr double kMountainTime = 62.0;     // towers lighting up, camera among them
constexpr double kLavaScene2Time = 124.0;  // both crosses of channels grown
constexpr double kOutroTime = 154.0;       // star after its flare, hall lit

constexpr double kNanosecondsPerSecond = 1e9;

// A headless window and the show's picture on it; the picture goes first.
struct HeadlessShow {
    std::unique_ptr<Window> window;
    ShowPicture picture;

    std::vector<uint8_t> renderAt(double seconds) {
        picture.draw(std::llround(seconds * kNanosecondsPerSecond));
        return picture.readFrame();
    }
};

// One context and one set of scenes for every benchmark of the run.
HeadlessShow* renderer() {
    static std::unique_ptr<HeadlessShow> shared = [] {
        auto show = std::make_unique<HeadlessShow>();
        platform::WindowResult opened = platform::openHeadlessWindow(kWidth, kHeight);
        std::string error = windowErrorText(opened);
        if (opened.window) {
            show->window = std::make_unique<Window>(std::move(opened.window));
            error = show->picture.open(show->window->surface());
        }
        if (!error.empty()) {
            std::fprintf(stderr, "SceneBench: %s\n", error.c_str());
            return std::unique_ptr<HeadlessShow>();
        }
        show->picture.buildScenes(kWidth, kHeight);
        return show;
    }();
    return shared.get();
}

void BM_SceneFrame(benchmark::State& state, double showSeconds) {
    HeadlessShow* r = renderer();
    if (r == nullptr) {
        state.SkipWithError("no headless OpenGL context");
        return;
    }
    // The first draw of a program may still finish its compilation.
    r->renderAt(showSeconds);
    for (auto _ : state) {
        std::vector<uint8_t> rgb = r->renderAt(showSeconds);
        benchmark::DoNotOptimize(rgb.data());
    }
}

// Wall time: the drawing happens on the driver's own threads.
BENCHMARK_CAPTURE(BM_SceneFrame, lavaIntro, kLavaIntroTime)
    ->Iterations(kIterations)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SceneFrame, mountain, kMountainTime)
    ->Iterations(kIterations)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SceneFrame, lavaScene2, kLavaScene2Time)
    ->Iterations(kIterations)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SceneFrame, outro, kOutroTime)
    ->Iterations(kIterations)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
