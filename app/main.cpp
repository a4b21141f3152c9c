// Tarsk: a real-time audiovisual show. Opens a window, plays four ray-marched
// scenes to the soundtrack the built-in synthesizer renders, and ends after
// 179 seconds, or on Escape or the close box.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/DemoState.h"
#include "app/FrameLoop.h"
#include "app/GLFunctions.h"
#include "app/Window.h"
#include "app/studio/StudioLoop.h"
#include "content/SceneTable.h"
#include "music/EmbeddedSong.h"
#include "music/Soundtrack.h"
#include "platform/SoundDevice.h"
#include "render/ShaderSources.h"

namespace {

constexpr int kExitWindowFailed = 1;
constexpr int kExitUsage = 2;

// The desktop's sound output; with TARSK_SOUND_FILE set, a device that plays
// in silence and records what the stream played to that WAV file instead.
music::Soundtrack::DeviceFactory soundDeviceFactory() {
    const char* path = std::getenv("TARSK_SOUND_FILE");
    if (!path || !*path) return platform::openDefaultSoundDevice;
    std::string file = path;
    return [file]() -> std::unique_ptr<platform::SoundDevice> {
        if (auto device = platform::openFileSoundDevice(file)) return device;
        std::fprintf(stderr, "tarsk: cannot write %s; playing without recording\n", file.c_str());
        return platform::openNullSoundDevice();
    };
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (auto studio = std::find(args.begin(), args.end(), "--studio"); studio != args.end()) {
        args.erase(studio);
        return studio::runStudio(args, soundDeviceFactory());
    }
    ParseResult parsed = parseCommandLine(args);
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

    // The music starts before the scenes are built; the picture's clock
    // starts after, so shader compilation does not eat into the first scene.
    auto soundtrack =
        std::make_unique<music::Soundtrack>(music::embeddedSong(), soundDeviceFactory());
    soundtrack->startUp();

    content::buildScenes(demo, settings.width, settings.height);
    demo.restartClock();
    runFrameLoop(window, demo, settings.width, settings.height,
                 [&soundtrack] { soundtrack->updateSync(); });

    // The stream stops before anything it plays from goes away.
    soundtrack.reset();
    demo.deleteQuad();
    demo.scenes.clear();
    return 0;
}
