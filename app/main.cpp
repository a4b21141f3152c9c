// Tarsk: a real-time audiovisual show. Opens a window, plays four ray-marched
// scenes to the soundtrack the built-in synthesizer renders, and ends after
// 179 seconds, or on Escape or the close box.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/studio/StudioLoop.h"
#include "music/EmbeddedSong.h"
#include "music/Soundtrack.h"
#include "platform/Clock.h"
#include "platform/SoundDevice.h"
#include "show/CommandLine.h"
#include "show/FrameLoop.h"
#include "show/ShowDisplay.h"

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

    std::unique_ptr<ShowDisplay> show =
        openShowDisplay(settings.width, settings.height, settings.fullScreen);
    if (!show) return kExitWindowFailed;
    Window& window = *show->window;
    ShowPicture& picture = show->picture;

    // The music starts before the scenes are built; the picture's clock
    // starts after, so shader compilation does not eat into the first scene.
    auto soundtrack =
        std::make_unique<music::Soundtrack>(music::embeddedSong(), soundDeviceFactory());
    soundtrack->startUp();

    picture.buildScenes(settings.width, settings.height);
    const int64_t showStart = platform::steadyNanoseconds();
    FrameSteps steps;
    steps.clock = platform::steadyNanoseconds;
    steps.showTime = [showStart](int64_t now) { return now - showStart; };
    steps.isOver = [&picture](int64_t time) { return picture.isFinished(time); };
    steps.draw = [&picture](int64_t time) { picture.draw(time); };
    steps.sync = [&soundtrack] { soundtrack->updateSync(); };
    steps.sleep = platform::sleepMilliseconds;
    runFrameLoop(window, steps);

    // The stream stops before anything it plays from goes away; the picture
    // then goes while the window's context is still current.
    soundtrack.reset();
    return 0;
}
