#pragma once
// One span of the timeline: a named, fixed-length stretch whose picture comes
// out of a graph of passes reached from its root through their inputs.
// Construction gives every pass but the root its render target and puts the
// passes in drawing order, each after all its inputs, the root last; the graph
// is fixed from then on. Rendering draws them in that order.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "render/Buffer.h"

using BufferSet = std::unordered_set<std::shared_ptr<qmgl::Buffer>>;

class Scene {
  public:
    Scene(std::string name, std::shared_ptr<qmgl::Buffer> root, int64_t duration);

    // Every pass of the graph, root included, each once.
    BufferSet collectBuffers() const;

    // Every pass of the graph, root included, each once, in drawing order.
    const std::vector<std::shared_ptr<qmgl::Buffer>>& passes() const { return passes_; }

    // Draws the passes in dependency order. The quad's vertex array must be bound.
    void render() const;

    std::shared_ptr<qmgl::Buffer> root;
    int64_t duration;  // nanoseconds
    std::string name;

  private:
    std::vector<std::shared_ptr<qmgl::Buffer>> passes_;
};
