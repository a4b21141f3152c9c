#pragma once
// The full-screen quad every pass draws: two triangles covering clip space,
// three floats a vertex, as vertex attribute 0.

#include "gl/GlObjects.h"

namespace qmgl {

struct Quad {
    GlVertexArray vertexArray;
    GlVertexBuffer vertexBuffer;
};

// Uploads the six vertices; leaves nothing bound.
Quad createQuad();

}  // namespace qmgl
