#pragma once
// The show's scenes as the studio's timeline: where each starts, how long it
// runs, and the name the title gives it.

#include <vector>

#include "app/studio/StudioController.h"
#include "show/DemoState.h"

namespace studio {

std::vector<SceneSpan> sceneSpans(const DemoState& timeline);

}  // namespace studio
