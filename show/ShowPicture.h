#pragma once
// The show's picture from start-up to teardown, in one place. The live show,
// the capture tool, the benchmarks and the tests all draw through it:
//
//     ShowPicture picture;                        // after the window, so it goes first
//     std::string error = picture.open(window.surface());
//     picture.buildScenes(width, height);
//     picture.draw(showTime);                      // every frame
//
// open fills the shader store, loads the GL entry points through the window's
// context, checks the driver and creates the quad; buildScenes compiles every
// program and creates every render target; draw sets the frame's uniforms and
// draws the scene current at the given show time. Destruction deletes the quad,
// then the scenes with their programs and targets, so the window's context must
// still be current then.
//
// It reads no clock and owns no window: the caller chooses the time of every
// frame (the steady clock live, any time offline) and owns the window.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/GlWindow.h"
#include "render/Buffer.h"
#include "show/DemoState.h"

class ShowPicture {
  public:
    // "" when ready, or the one-line reason the driver cannot draw the show.
    std::string open(platform::GlWindow& surface);

    // Replaces the timeline with the show's scenes, every pass width × height.
    void buildScenes(int width, int height);

    // Draws the frame at showTime (nanoseconds since the show began): clears
    // the window, draws the current scene (nothing past the end), flushes and
    // waits for the GL to finish.
    void draw(int64_t showTime);

    bool isFinished(int64_t showTime) const { return demo_.isFinished(showTime); }
    int64_t totalDuration() const { return demo_.totalDuration(); }

    // Replaces the text of one shader stage or piece and rebuilds every pass
    // that uses it (a piece: every pass with a stage that includes it). A pass whose new program
    // fails to build keeps drawing with its old one; the failure is on stderr and, when error is
    // given, the first one is copied there. True when every pass rebuilt.
    bool replaceShader(const std::string& key, const std::string& text,
                       qmgl::Buffer::BuildError* error = nullptr);

    // Whether some pass builds its program from the stage key, or includes
    // the piece key.
    bool usesShader(const std::string& key) const;

    // What the last draw put in the window: RGB, top row first.
    std::vector<uint8_t> readFrame() const;

    int width() const { return width_; }
    int height() const { return height_; }
    const DemoState& timeline() const { return demo_; }

  private:
    DemoState demo_;
    int width_ = 0;
    int height_ = 0;
};
