#pragma once
// The show's running order: four scenes and the passes each is drawn with.

#include <vector>

#include "render/Scene.h"
#include "render/ShaderSources.h"

namespace content {

// A scene of the running order: its shader's name and its length.
struct SceneSlot {
    const char* name;
    int seconds;
};

// The scenes in show order, as buildScenes draws them; known without a GL
// context, so tools can tell which scene a show time falls in.
inline constexpr SceneSlot kRunningOrder[] = {
    {"lavaIntro", 22},
    {"mountain", 77},
    {"lavaScene2", 40},
    {"outro", 40},
};

// The whole show's length in seconds.
constexpr int showSeconds() {
    int total = 0;
    for (const SceneSlot& slot : kRunningOrder) total += slot.seconds;
    return total;
}

// Fills the store with every stage under content/shaders and content/done, and
// every piece under content/pieces.
void addShaderSources(qmgl::ShaderSources& sources);

// The four scenes in show order, every pass width × height. Builds every
// program and render target, so the GL context must be current.
std::vector<Scene> buildScenes(int width, int height);

}  // namespace content
