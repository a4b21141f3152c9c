#pragma once
// One span of the timeline: a named, fixed-length stretch whose picture comes
// out of a graph of passes reached from its root through their inputs.
// Construction gives every pass but the root its render target; rendering
// draws every pass once, each after all its inputs, the root last.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>

#include "render/Buffer.h"

using BufferSet = std::unordered_set<std::shared_ptr<qmgl::Buffer>>;

class Scene {
  public:
    Scene(std::string name, std::shared_ptr<qmgl::Buffer> root, int64_t duration);

    // Every pass of the graph, root included, each once.
    BufferSet collectBuffers() const;

    // Draws the passes in dependency order. The quad's vertex array must be bound.
    void render() const;

    std::shared_ptr<qmgl::Buffer> root;
    int64_t duration;  // nanoseconds
    std::string name;
};
