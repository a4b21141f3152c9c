#pragma once
// The show's running order: four scenes and the passes each is drawn with.

#include <vector>

#include "render/Scene.h"
#include "render/ShaderSources.h"

namespace content {

// Fills the store with every stage under content/shaders and content/done, and
// every piece under content/pieces.
void addShaderSources(qmgl::ShaderSources& sources);

// The four scenes in show order, every pass width × height. Builds every
// program and render target, so the GL context must be current.
std::vector<Scene> buildScenes(int width, int height);

}  // namespace content
