/*
 * Orders a scene's pass graph for drawing and gives every pass except the root its own target. The
 * constructor walks the inputs depth first with an explicit stack of (pass, next input index)
 * pairs. A pass is appended only once all its inputs have been placed. render then draws passes_
 * in that order.
 */
#include "render/Scene.h"

#include "render/RenderTarget.h"

Scene::Scene(std::string name, std::shared_ptr<qmgl::Buffer> root, int64_t duration)
    : root(std::move(root)), duration(duration), name(std::move(name)) {
    // Each pass after all its inputs: a depth-first walk that appends a pass
    // once everything it samples is in.
    BufferSet placed;
    std::vector<std::pair<std::shared_ptr<qmgl::Buffer>, size_t>> walk{{this->root, 0}};
    while (!walk.empty()) {
        auto& [pass, next] = walk.back();
        if (next < pass->inputs.size()) {
            const std::shared_ptr<qmgl::Buffer>& input = pass->inputs[next++];
            // An input that is already placed is not walked again, so a shared input is drawn
            // once. The reference into walk is not used after emplace_back, since continue reads
            // back() afresh.
            if (!placed.count(input)) walk.emplace_back(input, 0);
            continue;
        }
        if (placed.insert(pass).second) passes_.push_back(pass);
        walk.pop_back();
    }
    for (const auto& pass : passes_) {
        if (pass != this->root)
            pass->setTarget(qmgl::createRenderTarget(pass->width, pass->height));
    }
}

BufferSet Scene::collectBuffers() const {
    return BufferSet(passes_.begin(), passes_.end());
}

void Scene::render() const {
    for (const auto& pass : passes_) pass->render();
}
