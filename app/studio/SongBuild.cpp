#include "app/studio/SongBuild.h"

#include <fstream>
#include <sstream>

#include "tools/songc/ShowFacts.h"
#include "tools/songc/SongCompile.h"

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
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        SongBuild build;
        build.error = path + ": cannot read the song source";
        return build;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return compileSongText(text.str(), path);
}

}  // namespace studio
