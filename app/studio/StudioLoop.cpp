#include "app/studio/StudioLoop.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "app/GLFunctions.h"
#include "app/Window.h"
#include "app/studio/SongBuild.h"
#include "app/studio/SongTempo.h"
#include "app/studio/StudioCommandLine.h"
#include "app/studio/StudioController.h"
#include "app/studio/StudioKeys.h"
#include "app/studio/StudioPicture.h"
#include "app/studio/StudioSound.h"
#include "app/studio/StudioText.h"
#include "content/SceneTable.h"
#include "music/EmbeddedSong.h"
#include "platform/Clock.h"
#include "platform/FileWatch.h"
#include "render/ShaderSources.h"

namespace studio {

namespace {

namespace fs = std::filesystem;

constexpr int kExitWindowFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kFrameSleepMilliseconds = 16;
constexpr int64_t kTitleInterval = 250'000'000;  // four title updates a second
constexpr double kNanosecondsPerSecond = 1e9;
constexpr const char* kShaderFolders[] = {"shaders", "done"};

void say(const std::string& text) {
    if (text.empty()) return;
    std::printf("tarsk studio: %s\n", text.c_str());
    std::fflush(stdout);
}

bool readFile(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream contents;
    contents << in.rdbuf();
    text = contents.str();
    return true;
}

std::string folderOf(const std::string& file) {
    const fs::path parent = fs::path(file).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// The files the studio watches, and what it does when one changes.
class Reloader {
  public:
    Reloader(std::string contentDir, std::string songFile, StudioPicture& picture,
             StudioSound& sound, StudioController& controller)
        : contentDir_(std::move(contentDir)),
          songFile_(std::move(songFile)),
          songDir_(folderOf(songFile_)),
          picture_(picture),
          sound_(sound),
          controller_(controller) {
        std::vector<std::string> directories;
        for (const char* folder : kShaderFolders) directories.push_back(contentDir_ + "/" + folder);
        directories.push_back(songDir_);
        watch_ = platform::openFileWatch(directories);
    }

    // Programs whose file differs from the built-in text, as if just edited.
    void loadEditedShaders() {
        for (const char* folder : kShaderFolders) {
            std::error_code error;
            for (const auto& entry : fs::directory_iterator(contentDir_ + "/" + folder, error)) {
                reloadShader(std::string(folder) + "/" + entry.path().filename().string(), false);
            }
        }
    }

    // Handles every change since the last call.
    void poll(int64_t now) {
        for (const std::string& path : watch_->takeChanges()) {
            const fs::path changed(path);
            const std::string directory = changed.parent_path().string();
            const std::string name = changed.filename().string();
            if (directory == songDir_ && name == fs::path(songFile_).filename().string()) {
                reloadSong(now);
                continue;
            }
            for (const char* folder : kShaderFolders) {
                if (directory == contentDir_ + "/" + folder) {
                    reloadShader(std::string(folder) + "/" + name, true);
                }
            }
        }
    }

    const std::string& lastResult() const { return lastResult_; }

  private:
    void reloadShader(const std::string& key, bool reportSame) {
        qmgl::ShaderSources& store = qmgl::ShaderSources::global();
        // Only the show's own stages; editors' swap and backup files pass by.
        if (!key.ends_with(".fs") && !key.ends_with(".vs")) return;
        std::string text;
        const std::string path = contentDir_ + "/" + key;
        if (!readFile(path, text)) return;
        if (text == store.get(key)) {
            if (reportSame) lastResult_ = key + ": unchanged";
            return;
        }
        const ProgramReload reload = picture_.replaceProgram(key, text, path);
        if (!reload.error.empty()) {
            lastResult_ = reload.error;
            std::fprintf(stderr, "tarsk studio: %s (the old program keeps running)\n",
                         reload.error.c_str());
            return;
        }
        if (reload.passes == 0) {
            lastResult_ = key + ": not used by any scene";
        } else {
            lastResult_ = key + ": reloaded";
        }
        say(lastResult_);
    }

    void reloadSong(int64_t now) {
        const SongBuild build = compileSongFile(songFile_);
        if (!build.ok) {
            lastResult_ = build.error;
            std::fprintf(stderr, "tarsk studio: %s (the old song keeps playing)\n",
                         build.error.c_str());
            return;
        }
        for (const std::string& fact : build.drift) {
            say("note: the build will refuse this song: " + fact);
        }
        sound_.replaceSong(build.image);
        controller_.replaceSong(tempoMapFromSong(sound_.song(), controller_.totalDuration()), now);
        lastResult_ = fs::path(songFile_).filename().string() + ": reloaded";
        say(lastResult_ + ", music restarted at " + formatClock(controller_.showTime(now)));
    }

    std::string contentDir_;
    std::string songFile_;
    std::string songDir_;
    StudioPicture& picture_;
    StudioSound& sound_;
    StudioController& controller_;
    std::unique_ptr<platform::FileWatch> watch_;
    std::string lastResult_;
};

// The song to start with: the source on disk when it compiles, else the built-in one.
std::vector<uint8_t> startingSong(const std::string& songFile) {
    const std::span<const uint8_t> embedded = music::embeddedSong();
    if (!fs::exists(songFile)) {
        say(songFile + " not found: playing the built-in song, song reload is off");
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
        Reloader reloader(contentDir, songFile, picture, sound, controller);
        reloader.loadEditedShaders();

        std::fputs("tarsk studio: keys\n", stdout);
        std::fputs(keyHelpText(), stdout);
        controller.begin(resolveStartTime(settings.start, controller.tempo()),
                         platform::steadyNanoseconds());
        say("playing from " + formatClock(controller.showTime(platform::steadyNanoseconds())));

        int64_t titleTime = platform::steadyNanoseconds();
        int framesSinceTitle = 0;
        double framesPerSecond = 0.0;
        while (!controller.quitRequested()) {
            if (window.pumpMessages()) break;
            for (uint32_t key : window.takeKeys()) {
                const Action action = actionForKey(key);
                if (action == Action::None) continue;
                say(keyName(key) + ": " + controller.apply(action, platform::steadyNanoseconds()));
            }
            if (controller.quitRequested()) break;
            reloader.poll(platform::steadyNanoseconds());
            const int64_t now = platform::steadyNanoseconds();
            say(controller.update(now));
            const int64_t showTime = controller.showTime(now);
            picture.draw(showTime);
            window.endFrame();
            sound.updateSync();
            ++framesSinceTitle;

            const int64_t after = platform::steadyNanoseconds();
            if (after - titleTime >= kTitleInterval) {
                framesPerSecond = framesSinceTitle * kNanosecondsPerSecond /
                                  static_cast<double>(after - titleTime);
                framesSinceTitle = 0;
                titleTime = after;
                TitleInfo info;
                info.time = showTime;
                info.position = controller.tempo().positionAt(showTime);
                info.sceneIndex = controller.sceneIndexAt(showTime);
                info.sceneCount = static_cast<int>(scenes.size());
                if (info.sceneIndex >= 0) {
                    info.sceneName = scenes[static_cast<size_t>(info.sceneIndex)].name;
                }
                info.framesPerSecond = framesPerSecond;
                info.paused = controller.paused();
                info.looping = controller.looping();
                info.lastReload = reloader.lastResult();
                window.surface().setTitle(studioTitle(info));
            }
            platform::sleepMilliseconds(kFrameSleepMilliseconds);
        }
        // The music stops before the picture's GL objects go.
        sound.silence();
    }
    return 0;
}

}  // namespace studio
