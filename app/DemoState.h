#pragma once
// The show's timeline: scenes played back to back against a monotonic show
// clock, and the full-screen quad every pass draws.
//
// The clock is the steady clock, or, for offline capture and tests, a time
// set by hand (setManualTime), so a frame can be drawn at any show time.

#include <GL/gl.h>

#include <cstdint>
#include <vector>

#include "app/Scene.h"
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
    DemoState();

    int64_t now() const;
    void restartClock() { startTime = now(); }
    // Freezes the clock at the given reading; used instead of the steady clock.
    void setManualTime(int64_t time);

    int64_t elapsed() const { return now() - startTime; }
    int64_t sceneTime() const;
    bool isFinished() const;
    int64_t totalDuration() const;

    // Stores a copy of value in every pass of every scene.
    void setUniform(const qmgl::Uniform1f& value);
    void setUniform(const qmgl::Uniform2f& value);

    // "iTime", "iGlobalTime" (both scene-local seconds, the second minus 2)
    // and "iResolution", as the frame loop sets them every frame.
    void setFrameUniforms(int width, int height);

    // Clears the window and draws the current scene, then flushes and waits
    // for the GL to finish.
    void render();

    void createQuad();
    void deleteQuad();

    std::vector<Scene> scenes;
    int64_t startTime = 0;
    GLuint quadVertexArray = 0;
    GLuint quadVertexBuffer = 0;

  private:
    bool manualClock_ = false;
    int64_t manualTime_ = 0;
};
