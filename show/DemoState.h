#pragma once
// The show's timeline: scenes played back to back, and the full-screen quad
// every pass draws. Times are nanoseconds since the show clock read zero; the
// caller reads its clock (the steady clock live, a chosen time offline) and
// hands the reading in, so one frame sees one time throughout.

#include <cstdint>
#include <vector>

#include "render/Quad.h"
#include "render/Scene.h"
#include "render/Uniforms.h"

// Where a given elapsed time falls on a timeline.
struct ScenePosition {
    int index = -1;     // the current scene, -1 when none is current
    int64_t start = 0;  // its start; the total of all durations when none is
};

// The first scene whose end lies strictly after elapsed; an elapsed time equal
// to an end belongs to the next scene.
ScenePosition findScene(const std::vector<Scene>& scenes, int64_t elapsed);

class DemoState {
  public:
    int64_t sceneTime(int64_t elapsed) const;
    bool isFinished(int64_t elapsed) const;
    int64_t totalDuration() const;

    // Stores value in every pass of every scene.
    void setUniform(const qmgl::Uniform1f& value);
    void setUniform(const qmgl::Uniform2f& value);

    // "iTime", "iGlobalTime" (both scene-local seconds, the second minus 2)
    // and "iResolution", as the frame loop sets them every frame.
    void setFrameUniforms(int64_t elapsed, int width, int height);

    // Clears the window and draws the scene current at elapsed, then flushes
    // and waits for the GL to finish.
    void render(int64_t elapsed);

    // One frame: setFrameUniforms and render, with the scene found once.
    // After the first frame it allocates nothing.
    void drawFrame(int64_t elapsed, int width, int height);

    std::vector<Scene> scenes;
    qmgl::Quad quad;  // created once the GL entry points are loaded

  private:
    void setFrameUniforms(const ScenePosition& position, int64_t elapsed, int width, int height);
    void render(const ScenePosition& position);
};
