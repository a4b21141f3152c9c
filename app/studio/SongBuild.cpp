/*
 * Compiles song source into an image in-process. A read failure or compile error leaves ok false
 * with a one-line error; on success the drifted show facts are listed too.
 */
#include "app/studio/SongBuild.h"

#include "song/ShowFacts.h"
#include "song/SongCompile.h"
#include "song/WholeFile.h"

namespace studio {

SongBuild compileSongText(const std::string& text, const std::string& fileName) {
    SongBuild build;
    song::SongSource song;
    if (!song::compileSong(text, fileName, song, build.image, build.error)) return build;
    // Drift is checked only after compiling succeeds, and ok is still set true when drift entries
    // exist.
    build.drift = song::checkShowFacts(song, build.image);
    build.ok = true;
    return build;
}

SongBuild compileSongFile(const std::string& path) {
    std::string text;
    if (song::readWholeFile(path, text) != song::FileRead::ok) {
        SongBuild build;
        build.error = path + ": cannot read the song source";
        return build;
    }
    return compileSongText(text, path);
}

}  // namespace studio
