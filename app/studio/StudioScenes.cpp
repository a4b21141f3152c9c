/*
 * Lays the show's scenes end to end from time zero, each starting where the previous one ended.
 */
#include "app/studio/StudioScenes.h"

#include <string>

#include "app/studio/StudioText.h"

namespace studio {

std::vector<SceneSpan> sceneSpans(const DemoState& timeline) {
    std::vector<SceneSpan> spans;
    int64_t start = 0;
    for (const Scene& scene : timeline.scenes) {
        std::vector<std::string> keys;
        // Each span is named by sceneLabel over the fragment keys of the buffers the scene
        // collects.
        for (const auto& pass : scene.collectBuffers()) keys.push_back(pass->fragmentShaderKey);
        spans.push_back({sceneLabel(keys), start, scene.duration});
        start += scene.duration;
    }
    return spans;
}

}  // namespace studio
