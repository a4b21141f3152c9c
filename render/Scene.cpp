#include "render/Scene.h"

#include "render/RenderTarget.h"

Scene::Scene(std::string name, std::shared_ptr<qmgl::Buffer> root, int64_t duration)
    : root(std::move(root)), duration(duration), name(std::move(name)) {
    for (const auto& pass : collectBuffers()) {
        if (pass != this->root)
            pass->setTarget(qmgl::createRenderTarget(pass->width, pass->height));
    }
}

BufferSet Scene::collectBuffers() const {
    BufferSet work{root};
    BufferSet result;
    while (!work.empty()) {
        auto taken = *work.begin();
        result.insert(taken);
        for (const auto& input : taken->inputs) {
            if (!result.count(input)) work.insert(input);
        }
        work.erase(taken);
    }
    return result;
}

void Scene::render() const {
    BufferSet pending = collectBuffers();
    BufferSet done;
    auto cursor = pending.begin();
    while (!pending.empty()) {
        if (cursor == pending.end()) cursor = pending.begin();
        const auto& pass = *cursor;
        bool ready = true;
        for (const auto& input : pass->inputs) {
            if (!done.count(input)) {
                ready = false;
                break;
            }
        }
        if (ready) {
            pass->render();
            done.insert(pass);
            cursor = pending.erase(cursor);
        } else {
            ++cursor;
        }
    }
}
