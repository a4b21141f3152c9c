// Tarsk: a real-time audiovisual show. Opens a window, plays four ray-marched
// scenes to the soundtrack the built-in synthesizer renders, and ends after
// 179 seconds, or on Escape or the close box.

#include <cstdio>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/DemoState.h"
#include "app/FrameLoop.h"
#include "app/GLFunctions.h"
#include "app/Window.h"
#include "content/SceneTable.h"
#include "render/ShaderSources.h"

namespace {

constexpr int kExitWindowFailed = 1;
constexpr int kExitUsage = 2;

}  // namespace

int main(int argc, char** argv) {
    ParseResult parsed = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (parsed.kind == ParseResult::Kind::Help) {
        std::fputs(usageText(), stdout);
        return 0;
    }
    if (parsed.kind == ParseResult::Kind::Error) {
        std::fprintf(stderr, "tarsk: %s\n%s", parsed.error.c_str(), usageText());
        return kExitUsage;
    }
    const Settings settings = parsed.settings;

    content::addShaderSources(qmgl::ShaderSources::global());

    Window window(settings.width, settings.height);
    if (!window.open(settings.fullScreen)) return kExitWindowFailed;
    window.show();

    DemoState demo;
    loadGLFunctions(window.surface());
    std::vector<std::string> missing = missingGLFeatures();
    if (!missing.empty()) {
        std::fprintf(stderr, "tarsk: the OpenGL driver lacks what the show needs:");
        for (const auto& name : missing) std::fprintf(stderr, " %s", name.c_str());
        std::fprintf(stderr, "\n");
        return kExitWindowFailed;
    }
    demo.createQuad();

    content::buildScenes(demo, settings.width, settings.height);
    demo.restartClock();
    runFrameLoop(window, demo, settings.width, settings.height, nullptr);

    demo.deleteQuad();
    demo.scenes.clear();
    return 0;
}
