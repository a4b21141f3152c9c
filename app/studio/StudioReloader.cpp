/*
 * Watches the shader folders and the song's folder, and reloads what changed: shader text goes to
 * the picture, and a rebuilt song goes to the sound and the controller. poll runs each frame. It
 * takes the watcher's problems and changes, routes the song file to reloadSong and files in the
 * shader folders to reloadShader, and says whether anything was handled. loadEditedShaders runs
 * once at start to apply files on disk that differ from the built-in texts. lastResult_ keeps the
 * latest outcome for the window title, and report_ receives each message flagged as error or not.
 */
#include "app/studio/StudioReloader.h"

#include <filesystem>

#include "app/studio/SongBuild.h"
#include "app/studio/SongTempo.h"
#include "app/studio/StudioText.h"
#include "platform/Clock.h"
#include "render/ShaderSources.h"
#include "song/WholeFile.h"

namespace studio {

namespace {

namespace fs = std::filesystem;

// These names serve both as folders under contentDir and as the prefix of shader keys, e.g.
// "pieces/noise.glsl".
constexpr const char* kShaderFolders[] = {"shaders", "done", "pieces"};
constexpr double kNanosecondsPerMillisecond = 1e6;

// " (12 ms)": how long a reload took, for the terminal.
std::string took(int64_t since) {
    // Whole milliseconds, truncated: 12.7 ms shows as 12.
    const double ms =
        static_cast<double>(platform::steadyNanoseconds() - since) / kNanosecondsPerMillisecond;
    return " (" + std::to_string(static_cast<int64_t>(ms)) + " ms)";
}

// A bare file name has an empty parent; "." stands in, the same as songDir_ uses, so watch paths
// and comparisons agree.
std::string folderOf(const std::string& file) {
    const fs::path parent = fs::path(file).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

}  // namespace

std::vector<std::string> StudioReloader::watchedFolders(const std::string& contentDir,
                                                        const std::string& songFile) {
    std::vector<std::string> folders;
    for (const char* folder : kShaderFolders) folders.push_back(contentDir + "/" + folder);
    folders.push_back(folderOf(songFile));
    return folders;
}

StudioReloader::StudioReloader(std::string contentDir, std::string songFile, ShowPicture& picture,
                               StudioSound& sound, StudioController& controller, Report report,
                               std::unique_ptr<platform::FileWatch> watch)
    : contentDir_(std::move(contentDir)),
      songFile_(std::move(songFile)),
      songDir_(folderOf(songFile_)),
      picture_(picture),
      sound_(sound),
      controller_(controller),
      report_(std::move(report)),
      watch_(std::move(watch)) {
    // A watch handed in is used as given; otherwise one is opened on the three shader folders and
    // the song's folder.
    if (!watch_) watch_ = platform::openFileWatch(watchedFolders(contentDir_, songFile_));
}

// A missing folder sets error instead of throwing, and its loop runs zero times; atStart keeps
// unused files quiet.
void StudioReloader::loadEditedShaders() {
    for (const char* folder : kShaderFolders) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(contentDir_ + "/" + folder, error)) {
            reloadShader(std::string(folder) + "/" + entry.path().filename().string(), true);
        }
    }
}

bool StudioReloader::poll(int64_t now) {
    bool handled = false;
    // A folder that cannot be watched (or went away and came back) is told
    // once; its reloads stop until it is back, and start again by themselves.
    const std::vector<std::string> changes = watch_->takeChanges();
    // Every problem is reported as an error before any change is handled.
    for (const std::string& problem : watch_->takeProblems()) report_(problem, true);
    const std::string songName = fs::path(songFile_).filename().string();
    for (const std::string& path : changes) {
        const fs::path changed(path);
        const std::string directory = changed.parent_path().string();
        const std::string name = changed.filename().string();
        // The song test comes first and continues, so a song file lying in a shader folder is
        // reloaded only as the song.
        if (directory == songDir_ && name == songName) {
            reloadSong(now);
            handled = true;
            continue;
        }
        for (const char* folder : kShaderFolders) {
            // A change matches only when its parent path equals this string exactly.
            if (directory == contentDir_ + "/" + folder) {
                reloadShader(std::string(folder) + "/" + name, false);
                handled = true;
            }
        }
    }
    return handled;
}

void StudioReloader::reloadShader(const std::string& key, bool atStart) {
    // Only the show's own stages and pieces; editors' swap and backup files pass by.
    if (!key.ends_with(".fs") && !key.ends_with(".vs") && !key.ends_with(".glsl")) return;
    // Unused keys are reported only for live edits, not for the start-up scan.
    if (!picture_.usesShader(key)) {
        if (!atStart) report_(key + ": not used by any scene (see content/SceneTable.cpp)", false);
        return;
    }
    std::string text;
    const std::string path = contentDir_ + "/" + key;
    // Gone again, or not yet written.
    if (song::readWholeFile(path, text) != song::FileRead::ok) return;
    // Identical text skips the rebuild, e.g. a save without edits, or at start a file equal to the
    // built-in text.
    if (text == qmgl::ShaderSources::global().get(key)) return;
    const int64_t started = platform::steadyNanoseconds();
    qmgl::Buffer::BuildError error;
    if (!picture_.replaceShader(key, text, &error)) {
        // The failing stage may be another file of the same program; a link
        // failure names the edited one.
        const std::string file = error.key.empty() ? path : contentDir_ + "/" + error.key;
        // The driver counts lines of the program with its pieces put in.
        LineOrigin origin;
        if (!error.key.empty()) {
            // This maps the driver's line numbers back to a file and line through the store; it
            // holds error by reference and is used only within describeShaderLog below.
            origin = [this, &error](int line) {
                const qmgl::SourceLine at = qmgl::ShaderSources::global().origin(error.key, line);
                return std::make_pair(contentDir_ + "/" + at.key, at.line);
            };
        }
        lastResult_ = describeShaderLog(file, error.log, origin);
        report_(lastResult_ + " (the old program keeps running)", true);
        return;
    }
    // At start, a successful reload means the file on disk replaced different built-in text, and
    // the message says so.
    lastResult_ = key + ": reloaded";
    report_(lastResult_ + (atStart ? ", it differs from the built-in text" : "") + took(started),
            false);
}

void StudioReloader::reloadSong(int64_t now) {
    const int64_t started = platform::steadyNanoseconds();
    // A failed compile changes nothing: sound, tempo and lastResult_ keep the old song except for
    // the error text.
    const SongBuild build = compileSongFile(songFile_);
    if (!build.ok) {
        lastResult_ = build.error;
        report_(build.error + " (the old song keeps playing)", true);
        return;
    }
    // Drift facts are only notes; the song is still loaded and played.
    for (const std::string& fact : build.drift) {
        report_("note: the build will refuse this song: " + fact, false);
    }
    sound_.replaceSong(build.image);
    // The show ran on while the song compiled: the music starts where it is now.
    const int64_t restartNow = now + (platform::steadyNanoseconds() - started);
    controller_.replaceSong(beatGridFromSong(sound_.song(), controller_.totalDuration()),
                            restartNow);
    lastResult_ = fs::path(songFile_).filename().string() + ": reloaded";
    // When paused, the controller restarts nothing now, so the message says the song will play on
    // resume.
    const std::string restart =
        controller_.paused() ? ", plays when the show resumes"
                             : ", music from " + formatClock(controller_.showTime(restartNow));
    report_(lastResult_ + restart + took(started), false);
}

}  // namespace studio
