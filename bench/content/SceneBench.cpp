// Milliseconds per frame of each scene on the GL driver in use (Mesa's
// llvmpipe on the build machines), at the sizes a capture is made at: the
// scene's whole pass chain drawn by the show's frame code, read back once, at
// one representative time each. A capture's time is about frames times this.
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

struct Size {
    int width;
    int height;
};
// A test capture's size, a preview, the show's own benchmark size, HD and full HD.
constexpr Size kSizes[] = {{160, 90}, {320, 180}, {640, 360}, {1280, 720}, {1920, 1080}};

// llvmpipe takes tens of milliseconds to seconds a frame: a few frames suffice.
constexpr int kIterations = 5;

struct SceneTime {
    const char* name;
    double seconds;  // show time inside the scene, away from its fades
};
constexpr SceneTime kScenes[] = {
    {"lavaIntro", 10.0},    // lava rising to the wall
    {"mountain", 62.0},     // towers lighting up, camera among them
    {"lavaScene2", 124.0},  // both crosses of channels grown
    {"outro", 154.0},       // star after its flare, hall lit
};

constexpr double kNanosecondsPerSecond = 1e9;

// A headless window and the show's picture on it; the picture goes first.
struct HeadlessShow {
    Size size{};
    std::unique_ptr<Window> window;
    ShowPicture picture;

    std::vector<uint8_t> renderAt(double seconds) {
        picture.draw(std::llround(seconds * kNanosecondsPerSecond));
        return picture.readFrame();
    }
};

// One context and one set of scenes for all benchmarks of a size; they run
// size by size, so each size opens its context once.
HeadlessShow* renderer(Size size) {
    static std::unique_ptr<HeadlessShow> shared;
    if (shared && shared->size.width == size.width && shared->size.height == size.height) {
        return shared.get();
    }
    shared.reset();
    auto show = std::make_unique<HeadlessShow>();
    show->size = size;
    platform::WindowResult opened = platform::openHeadlessWindow(size.width, size.height);
    std::string error = windowErrorText(opened);
    if (opened.window) {
        show->window = std::make_unique<Window>(std::move(opened.window));
        error = show->picture.open(show->window->surface());
    }
    if (!error.empty()) {
        std::fprintf(stderr, "SceneBench: %s\n", error.c_str());
        return nullptr;
    }
    show->picture.buildScenes(size.width, size.height);
    shared = std::move(show);
    return shared.get();
}

void BM_SceneFrame(benchmark::State& state, double showSeconds, Size size) {
    HeadlessShow* r = renderer(size);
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

// Wall time, and the CPU time of all the process's threads: the drawing
// happens on the driver's own threads, and on a busy machine the CPU time is
// the steadier measure of the work (wall time on an idle one is about it
// divided by the cores).
const bool kRegistered = [] {
    for (const Size size : kSizes) {
        for (const SceneTime& scene : kScenes) {
            const std::string name = std::string("BM_SceneFrame/") + scene.name + "/" +
                                     std::to_string(size.width) + "x" + std::to_string(size.height);
            benchmark::RegisterBenchmark(name.c_str(), BM_SceneFrame, scene.seconds, size)
                ->Iterations(kIterations)
                ->UseRealTime()
                ->MeasureProcessCPUTime()
                ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

}  // namespace
