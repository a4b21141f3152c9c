#include "app/studio/StudioLoop.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/FrameLoop.h"
#include "app/GLFunctions.h"
#include "app/Window.h"
#include "app/studio/SongBuild.h"
#include "app/studio/SongTempo.h"
#include "app/studio/StudioCommandLine.h"
#include "app/studio/StudioController.h"
#include "app/studio/StudioKeys.h"
#include "app/studio/StudioPicture.h"
#include "app/studio/StudioReloader.h"
#include "app/studio/StudioSound.h"
#include "app/studio/StudioText.h"
#include "content/SceneTable.h"
#include "music/EmbeddedSong.h"
#include "platform/Clock.h"
#include "render/ShaderSources.h"

namespace studio {

namespace {

namespace fs = std::filesystem;

constexpr int kExitWindowFailed = 1;
constexpr int kExitUsage = 2;
constexpr int64_t kTitleInterval = 250'000'000;  // four title updates a second
constexpr double kNanosecondsPerSecond = 1e9;
constexpr int64_t kPausedRedrawInterval = 1'000'000'000;

void say(const std::string& text) {
    if (text.empty()) return;
    std::printf("tarsk studio: %s\n", text.c_str());
    std::fflush(stdout);
}

// The song to start with: the source on disk when it compiles, else the built-in one.
std::vector<uint8_t> startingSong(const std::string& songFile) {
    const std::span<const uint8_t> embedded = music::embeddedSong();
    if (!fs::exists(songFile)) {
        say(songFile + " not found: playing the built-in song");
        return {embedded.begin(), embedded.end()};
    }
    SongBuild build = compileSongFile(songFile);
    if (!build.ok) {
        std::fprintf(stderr, "tarsk studio: %s (playing the built-in song until it compiles)\n",
                     build.error.c_str());
        return {embedded.begin(), embedded.end()};
    }
    return std::move(build.image);
}

TitleInfo titleInfo(const StudioController& controller, int64_t showTime, double framesPerSecond,
                    const StudioReloader& reloader) {
    TitleInfo info;
    info.time = showTime;
    info.position = controller.tempo().positionAt(showTime);
    info.sceneIndex = controller.sceneIndexAt(showTime);
    info.sceneCount = static_cast<int>(controller.scenes().size());
    if (info.sceneIndex >= 0) {
        info.sceneName = controller.scenes()[static_cast<size_t>(info.sceneIndex)].name;
    }
    info.framesPerSecond = framesPerSecond;
    info.paused = controller.paused();
    info.looping = controller.looping();
    info.lastReload = reloader.lastResult();
    return info;
}

}  // namespace

int runStudio(const std::vector<std::string>& args, music::Soundtrack::DeviceFactory makeDevice) {
    const StudioParseResult parsed = parseStudioCommandLine(args);
    if (parsed.kind == StudioParseResult::Kind::Help) {
        std::fputs(studioUsageText().c_str(), stdout);
        return 0;
    }
    if (parsed.kind == StudioParseResult::Kind::Error) {
        std::fprintf(stderr, "tarsk: %s\n%s", parsed.error.c_str(), studioUsageText().c_str());
        return kExitUsage;
    }
    const StudioSettings& settings = parsed.settings;
    const std::string contentDir = settings.contentDir.empty()
                                       ? std::string(TARSK_SOURCE_DIR "/content")
                                       : settings.contentDir;
    const std::string songFile = settings.songFile.empty()
                                     ? std::string(TARSK_SOURCE_DIR "/music/song/show.song")
                                     : settings.songFile;
    if (!fs::is_directory(contentDir)) {
        say(contentDir + " is not a folder: showing the built-in shaders, shader reload is off");
    }

    content::addShaderSources(qmgl::ShaderSources::global());
    Window window(settings.width, settings.height);
    if (!window.open(settings.fullScreen)) return kExitWindowFailed;
    window.show();
    loadGLFunctions(window.surface());
    if (std::vector<std::string> missing = missingGLFeatures(); !missing.empty()) {
        std::fprintf(stderr, "tarsk: the OpenGL driver lacks what the show needs:");
        for (const auto& name : missing) std::fprintf(stderr, " %s", name.c_str());
        std::fprintf(stderr, "\n");
        return kExitWindowFailed;
    }

    StudioSound sound(startingSong(songFile), std::move(makeDevice));
    {
        StudioPicture picture(settings.width, settings.height);
        const std::vector<SceneSpan> scenes = picture.scenes();
        int64_t total = 0;
        for (const SceneSpan& scene : scenes) total += scene.duration;
        StudioController controller(sound, tempoMapFromSong(sound.song(), total), scenes);
        StudioReloader reloader(contentDir, songFile, picture, sound, controller,
                                [](const std::string& text, bool isError) {
                                    if (isError) {
                                        std::fprintf(stderr, "tarsk studio: %s\n", text.c_str());
                                    } else {
                                        say(text);
                                    }
                                });
        reloader.loadEditedShaders();

        std::fputs("tarsk studio: keys\n", stdout);
        std::fputs(keyHelpText(), stdout);
        const int64_t beginNow = platform::steadyNanoseconds();
        controller.begin(resolveStartTime(settings.start, controller.tempo()), beginNow);
        const int64_t start = controller.showTime(beginNow);
        say("playing from " + formatClock(start) + " bar " +
            formatBarBeat(controller.tempo().positionAt(start)));

        int64_t titleTime = platform::steadyNanoseconds();
        int framesSinceTitle = 0;
        double framesPerSecond = 0.0;
        int64_t lastDraw = 0;
        while (!controller.quitRequested()) {
            if (window.pumpMessages()) break;
            bool changed = false;
            for (uint32_t key : window.takeKeys()) {
                const Action action = actionForKey(key);
                if (action == Action::None) continue;
                say(keyName(key) + ": " + controller.apply(action, platform::steadyNanoseconds()));
                changed = true;
            }
            if (controller.quitRequested()) break;
            changed = reloader.poll(platform::steadyNanoseconds()) || changed;
            const int64_t now = platform::steadyNanoseconds();
            say(controller.update(now));
            const int64_t showTime = controller.showTime(now);
            // A paused picture is drawn again only when something changed (and
            // now and then), so an edit shows after one frame, not two.
            if (!controller.paused() || changed || now - lastDraw >= kPausedRedrawInterval) {
                picture.draw(showTime);
                window.endFrame();
                lastDraw = now;
                ++framesSinceTitle;
            }
            sound.updateSync();

            const int64_t after = platform::steadyNanoseconds();
            if (after - titleTime >= kTitleInterval) {
                framesPerSecond = framesSinceTitle * kNanosecondsPerSecond /
                                  static_cast<double>(after - titleTime);
                framesSinceTitle = 0;
                titleTime = after;
                window.surface().setTitle(
                    studioTitle(titleInfo(controller, showTime, framesPerSecond, reloader)));
            }
            platform::sleepMilliseconds(kFrameSleepMilliseconds);
        }
        // The music stops before the picture's GL objects go.
        sound.silence();
    }
    return 0;
}

}  // namespace studio
