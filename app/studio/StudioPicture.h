#pragma once
// The studio's one door to the picture: the show's scenes, drawn at a show
// time with the show's own frame code, and programs swapped for edited ones
// only when the new ones build. Everything GL the studio does goes through here.

#include <cstdint>
#include <string>
#include <vector>

#include "app/DemoState.h"
#include "app/studio/StudioController.h"

namespace studio {

struct ProgramReload {
    int passes = 0;     // passes now drawing with the new text
    std::string error;  // "file:line: what" when it did not build; the old programs stay
};

class StudioPicture {
  public:
    // The GL context must be current with its entry points loaded; builds the
    // show's scenes from the shader store.
    StudioPicture(int width, int height);
    ~StudioPicture();
    StudioPicture(const StudioPicture&) = delete;
    StudioPicture& operator=(const StudioPicture&) = delete;

    // Clears and draws the frame of showTime, as the show's frame loop does.
    void draw(int64_t showTime);

    // Rebuilds every pass that uses key with source as that stage. When all
    // build, they switch to the new programs and the store keeps the text;
    // otherwise nothing changes. fileLabel names the file in the error.
    ProgramReload replaceProgram(const std::string& key, const std::string& source,
                                 const std::string& fileLabel);

    std::vector<SceneSpan> scenes() const;

    // Whether some pass builds its program from key.
    bool usesKey(const std::string& key) const;

  private:
    int width_;
    int height_;
    DemoState demo_;
};

}  // namespace studio
