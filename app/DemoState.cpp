/*
 * Keeps the show's timeline, in which scenes play back to back and findScene turns an elapsed time
 * into the current scene's index and start by adding up durations in order. The clock is either
 * the steady clock or a reading set by hand, and elapsed time counts from startTime, which the
 * constructor and restartClock set. The uniform setters copy one value into every pass of every
 * scene, so each frame's values reach whichever pass draws. render binds the vertex array that
 * createQuad builds, and deleteQuad releases it and its buffer.
 */
#include "app/DemoState.h"

#include <memory>

#include "app/GLFunctions.h"
#include "platform/Clock.h"

namespace {

constexpr float kNanosecondsPerSecond = 1.0e9f;
constexpr float kGlobalTimeOffset = 2.0f;

// Two triangles covering clip space, three floats a vertex.
constexpr float kQuadVertices[] = {-1, 1, 0, -1, -1, 0, 1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};

template <typename Value>
void storeEverywhere(std::vector<Scene>& scenes, const Value& value) {
    for (const auto& scene : scenes) {
        for (const auto& pass : scene.collectBuffers()) {
            // Each pass gets its own shared copy under the value's name, which replaces any
            // earlier value stored under that name.
            pass->uniforms[value.name] = std::make_shared<Value>(value);
        }
    }
}

float toSeconds(int64_t nanoseconds) {
    return static_cast<float>(nanoseconds) / kNanosecondsPerSecond;
}

}  // namespace

ScenePosition findScene(const std::vector<Scene>& scenes, int64_t elapsed) {
    int64_t start = 0;
    for (size_t i = 0; i < scenes.size(); ++i) {
        int64_t end = start + scenes[i].duration;
        // The end is exclusive. With durations 10 and 20 and elapsed 10, scene 0 fails since 10 is
        // not below 10, and scene 1 is returned with start 10.
        if (elapsed < end) return {static_cast<int>(i), start};
        start = end;
    }
    // This is reached past the last scene or with no scenes at all; isFinished and render both
    // rely on this -1.
    return {-1, start};
}

DemoState::DemoState() {
    startTime = now();
}

int64_t DemoState::now() const {
    // A manual reading does not advance by itself, so elapsed stays fixed until setManualTime is
    // called again.
    return manualClock_ ? manualTime_ : platform::steadyNanoseconds();
}

void DemoState::setManualTime(int64_t time) {
    manualClock_ = true;
    manualTime_ = time;
}

int64_t DemoState::sceneTime() const {
    int64_t time = elapsed();
    // Past the last scene, findScene's start is the total duration, so the result counts on from
    // the end of the show.
    return time - findScene(scenes, time).start;
}

bool DemoState::isFinished() const {
    return findScene(scenes, elapsed()).index < 0;
}

int64_t DemoState::totalDuration() const {
    int64_t total = 0;
    for (const auto& scene : scenes) total += scene.duration;
    return total;
}

void DemoState::setUniform(const qmgl::Uniform1f& value) {
    storeEverywhere(scenes, value);
}
void DemoState::setUniform(const qmgl::Uniform2f& value) {
    storeEverywhere(scenes, value);
}

void DemoState::setFrameUniforms(int width, int height) {
    // For example, 3.5 s into a scene gives iTime 3.5 and iGlobalTime 1.5.
    setUniform(qmgl::Uniform1f("iTime", toSeconds(sceneTime())));
    setUniform(qmgl::Uniform1f("iGlobalTime", toSeconds(sceneTime()) - kGlobalTimeOffset));
    setUniform(
        qmgl::Uniform2f("iResolution", static_cast<float>(width), static_cast<float>(height)));
}

void DemoState::render() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl.glBindVertexArray(quadVertexArray);
    ScenePosition position = findScene(scenes, elapsed());
    // Once the show is over the index is -1, so the frame is only cleared.
    if (position.index >= 0) scenes[static_cast<size_t>(position.index)].render();
    gl.glBindVertexArray(0);
    glFlush();
    glFinish();
}

void DemoState::createQuad() {
    gl.glGenVertexArrays(1, &quadVertexArray);
    gl.glBindVertexArray(quadVertexArray);
    gl.glEnableVertexAttribArray(0);
    gl.glGenBuffers(1, &quadVertexBuffer);
    gl.glBindBuffer(GL_ARRAY_BUFFER, quadVertexBuffer);
    gl.glBufferData(GL_ARRAY_BUFFER, sizeof(kQuadVertices), kQuadVertices, GL_STATIC_DRAW);
    // Three floats per vertex, tightly packed from the start of the bound buffer. The vertex array
    // records this link, so unbinding GL_ARRAY_BUFFER afterwards leaves the quad intact.
    gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindVertexArray(0);
}

void DemoState::deleteQuad() {
    gl.glDeleteVertexArrays(1, &quadVertexArray);
    gl.glDeleteBuffers(1, &quadVertexBuffer);
    // The names are zeroed so that a second deleteQuad passes 0, which GL deletion ignores.
    quadVertexArray = 0;
    quadVertexBuffer = 0;
}
