#include "app/studio/StudioLoop.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "app/studio/SongBuild.h"
#include "app/studio/SongTempo.h"
#include "app/studio/StudioCommandLine.h"
#include "app/studio/StudioController.h"
#include "app/studio/StudioKeys.h"
#include "app/studio/StudioReloader.h"
#include "app/studio/StudioScenes.h"
#include "app/studio/StudioSound.h"
#include "app/studio/StudioText.h"
#include "music/EmbeddedSong.h"
#include "platform/Clock.h"
#include "show/FrameLoop.h"
#include "show/ShowDisplay.h"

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

// Frames per second over the last title interval, and when the title is due.
class TitleCounter {
  public:
    // Counts a drawn frame; true when the title should be set again.
    bool frameDrawn(int64_t now) {
        ++frames_;
        if (since_ == 0) since_ = now;
        if (now - since_ < kTitleInterval) return false;
        framesPerSecond_ = frames_ * kNanosecondsPerSecond / static_cast<double>(now - since_);
        frames_ = 0;
        since_ = now;
        return true;
    }
    double framesPerSecond() const { return framesPerSecond_; }

  private:
    int64_t since_ = 0;
    int frames_ = 0;
    double framesPerSecond_ = 0.0;
};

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

    std::unique_ptr<ShowDisplay> show =
        openShowDisplay(settings.width, settings.height, settings.fullScreen);
    if (!show) return kExitWindowFailed;
    Window& window = *show->window;
    ShowPicture& picture = show->picture;
    picture.buildScenes(settings.width, settings.height);

    // Declared after the picture: the music stops before the picture goes.
    StudioSound sound(startingSong(songFile), std::move(makeDevice));
    StudioController controller(sound, beatGridFromSong(sound.song(), picture.totalDuration()),
                                sceneSpans(picture.timeline()));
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
    int64_t startTime = 0;
    std::string startError;
    if (!resolveStartTime(settings.start, controller.tempo(), startTime, startError)) {
        std::fprintf(stderr, "tarsk: %s\n", startError.c_str());
        return kExitUsage;
    }
    const int64_t beginNow = platform::steadyNanoseconds();
    controller.begin(startTime, beginNow);
    const int64_t start = controller.showTime(beginNow);
    say("playing from " + formatClock(start) + " bar " +
        formatBarBeat(controller.tempo().positionAt(start)));

    TitleCounter title;
    FrameSteps steps;
    steps.clock = platform::steadyNanoseconds;
    steps.showTime = [&controller](int64_t now) { return controller.showTime(now); };
    // The studio holds the last frame at the end: only the user ends it.
    steps.isOver = [&controller](int64_t) { return controller.quitRequested(); };
    bool changed = true;  // since the last draw: a key acted or a file reloaded
    int64_t lastDraw = 0;
    steps.handleKeys = [&](const std::vector<platform::KeyRelease>& keys, int64_t now) {
        for (const platform::KeyRelease& key : keys) {
            const Action action = actionForKey(key);
            if (action == Action::None) continue;
            say(keyName(key) + ": " + controller.apply(action, now));
            changed = true;
        }
    };
    steps.update = [&](int64_t now) {
        // A loop that ran out wraps here, and the end of the show holds.
        say(controller.update(now));
        changed = reloader.poll(now) || changed;
    };
    // A paused picture is drawn again only when something changed (and now
    // and then): on a slow driver an edit then shows after one frame, not two.
    steps.wantsDraw = [&](int64_t now) {
        return !controller.paused() || changed || now - lastDraw >= kPausedRedrawInterval;
    };
    steps.draw = [&](int64_t showTime) {
        picture.draw(showTime);
        // A key's or a reload's effect is in the title with the first frame
        // that shows it; otherwise the title follows a few times a second.
        const bool acted = changed;
        changed = false;
        lastDraw = platform::steadyNanoseconds();
        const bool due = title.frameDrawn(lastDraw);
        if (due || acted) {
            window.surface().setTitle(
                studioTitle(titleInfo(controller, showTime, title.framesPerSecond(), reloader)));
        }
    };
    steps.sync = [&sound] { sound.updateSync(); };
    steps.sleep = platform::sleepMilliseconds;
    if (runFrameLoop(window, steps) == LoopEnd::EscapeReleased) {
        say(keyName({platform::kVirtualKeyEscape}) + ": " +
            controller.apply(Action::Quit, platform::steadyNanoseconds()));
    }
    return 0;
}

}  // namespace studio
