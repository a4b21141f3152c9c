#pragma once
// Live reload: watches the GLSL files of the content folder and the song
// source, and on a change rebuilds the programs that use the file, or compiles
// the song and restarts the music where the show is. A file that does not
// build changes nothing: the old program or song keeps going, and the error
// ("file:line: what") is reported and kept for the title.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/studio/StudioController.h"
#include "app/studio/StudioSound.h"
#include "platform/FileWatch.h"
#include "show/ShowPicture.h"

namespace studio {

class StudioReloader {
  public:
    // Receives each result line; isError for the ones that changed nothing.
    using Report = std::function<void(const std::string& text, bool isError)>;

    StudioReloader(std::string contentDir, std::string songFile, ShowPicture& picture,
                   StudioSound& sound, StudioController& controller, Report report,
                   std::unique_ptr<platform::FileWatch> watch = nullptr);

    // Loads the files that differ from the built-in texts, as if just edited.
    void loadEditedShaders();

    // Handles every change since the last call (once per frame); true when
    // something was reloaded or failed to, so the picture may have changed.
    bool poll(int64_t now);

    // The last reload's result, for the title ("" before the first).
    const std::string& lastResult() const { return lastResult_; }

    // The folders to watch for these files.
    static std::vector<std::string> watchedFolders(const std::string& contentDir,
                                                   const std::string& songFile);

  private:
    void reloadShader(const std::string& key, bool atStart);
    void reloadSong(int64_t now);

    std::string contentDir_;
    std::string songFile_;
    std::string songDir_;
    ShowPicture& picture_;
    StudioSound& sound_;
    StudioController& controller_;
    Report report_;
    std::unique_ptr<platform::FileWatch> watch_;
    std::string lastResult_;
};

}  // namespace studio
