#pragma once
// The show's running order: four scenes and the passes each is drawn with.

#include "app/DemoState.h"
#include "render/ShaderSources.h"

namespace content {

// Fills the store with the show's twelve shader stages, in start-up order.
void addShaderSources(qmgl::ShaderSources& sources);

// Replaces the timeline with the four scenes, every pass width × height.
void buildScenes(DemoState& demo, int width, int height);

}  // namespace content
