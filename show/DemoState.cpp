/*
 * Maps an elapsed time onto the scene timeline, sets the frame's uniforms and draws the current
 * scene. findScene sums scene durations in order. Each public method calls findScene itself, while
 * drawFrame calls it once and passes the position to the private overloads. Uniforms are stored in
 * every pass of every scene, not only in the current one.
 */
#include "show/DemoState.h"

#include "gl/GLFunctions.h"

namespace {

constexpr float kNanosecondsPerSecond = 1.0e9f;
constexpr float kGlobalTimeOffset = 2.0f;

template <typename Value>
void storeEverywhere(std::vector<Scene>& scenes, const Value& value) {
    for (const auto& scene : scenes) {
        for (const auto& pass : scene.passes()) pass->setUniform(value);
    }
}

float toSeconds(int64_t nanoseconds) {
    return static_cast<float>(nanoseconds) / kNanosecondsPerSecond;
}

}  // namespace

ScenePosition findScene(const std::vector<Scene>& scenes, int64_t elapsed) {
    int64_t start = 0;
    // For example, with durations of 5 s and 3 s, an elapsed 4 s gives {0, 0}, 5 s gives {1, 5 s},
    // and 8 s or more gives {-1, 8 s}. A negative elapsed time lands in scene 0.
    for (size_t i = 0; i < scenes.size(); ++i) {
        int64_t end = start + scenes[i].duration;
        if (elapsed < end) return {static_cast<int>(i), start};
        start = end;
    }
    // An empty list gives {-1, 0}.
    return {-1, start};
}

int64_t DemoState::sceneTime(int64_t elapsed) const {
    // Past the end, start is the total length, so the result counts from the timeline's end.
    return elapsed - findScene(scenes, elapsed).start;
}

bool DemoState::isFinished(int64_t elapsed) const {
    return findScene(scenes, elapsed).index < 0;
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

void DemoState::setFrameUniforms(int64_t elapsed, int width, int height) {
    setFrameUniforms(findScene(scenes, elapsed), elapsed, width, height);
}

void DemoState::render(int64_t elapsed) {
    render(findScene(scenes, elapsed));
}

void DemoState::drawFrame(int64_t elapsed, int width, int height) {
    const ScenePosition position = findScene(scenes, elapsed);
    setFrameUniforms(position, elapsed, width, height);
    render(position);
}

void DemoState::setFrameUniforms(const ScenePosition& position, int64_t elapsed, int width,
                                 int height) {
    // This is scene-local time. At 6 s into a scene that starts at 5 s, iTime is 1.0 and
    // iGlobalTime is -1.0.
    const float seconds = toSeconds(elapsed - position.start);
    setUniform(qmgl::Uniform1f("iTime", seconds));
    setUniform(qmgl::Uniform1f("iGlobalTime", seconds - kGlobalTimeOffset));
    setUniform(
        qmgl::Uniform2f("iResolution", static_cast<float>(width), static_cast<float>(height)));
}

void DemoState::render(const ScenePosition& position) {
    // The window is cleared even when no scene is current, so a finished timeline draws a blank
    // frame.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Every pass draws with the shared quad's vertex array bound here; unbinding afterwards leaves
    // no array bound between frames.
    gl.glBindVertexArray(quad.vertexArray.id());
    if (position.index >= 0) scenes[static_cast<size_t>(position.index)].render();
    gl.glBindVertexArray(0);
    glFlush();
    glFinish();
}
