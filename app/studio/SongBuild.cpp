#include "app/studio/SongBuild.h"

#include "music/ShowFacts.h"
#include "music/SongCompile.h"
#include "music/WholeFile.h"

namespace studio {

SongBuild compileSongText(const std::string& text, const std::string& fileName) {
    SongBuild build;
    songc::SongSource song;
    if (!songc::compileSong(text, fileName, song, build.image, build.error)) return build;
    build.drift = songc::checkShowFacts(song, build.image);
    build.ok = true;
    return build;
}

SongBuild compileSongFile(const std::string& path) {
    std::string text;
    if (music::readWholeFile(path, text) != music::FileRead::ok) {
        SongBuild build;
        build.error = path + ": cannot read the song source";
        return build;
    }
    return compileSongText(text, path);
}

}  // namespace studio
