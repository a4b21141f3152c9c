/*
 * Creates the full-screen quad's vertex array and buffer. Attribute 0 is enabled and pointed at
 * tightly packed three-float positions while the vertex array is bound, so the array records both
 * the buffer and the layout. Everything is unbound again before the quad is returned.
 */
#include "render/Quad.h"

#include "gl/GLFunctions.h"

namespace qmgl {
namespace {

constexpr GLuint kPositionAttribute = 0;
constexpr GLint kFloatsPerVertex = 3;
constexpr float kQuadVertices[] = {-1, 1, 0, -1, -1, 0, 1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};

}  // namespace

Quad createQuad() {
    Quad quad{makeVertexArray(), {}};
    gl.glBindVertexArray(quad.vertexArray.id());
    gl.glEnableVertexAttribArray(kPositionAttribute);
    quad.vertexBuffer = makeVertexBuffer();
    gl.glBindBuffer(GL_ARRAY_BUFFER, quad.vertexBuffer.id());
    gl.glBufferData(GL_ARRAY_BUFFER, sizeof(kQuadVertices), kQuadVertices, GL_STATIC_DRAW);
    gl.glVertexAttribPointer(kPositionAttribute, kFloatsPerVertex, GL_FLOAT, GL_FALSE, 0, nullptr);
    gl.glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.glBindVertexArray(0);
    return quad;
}

}  // namespace qmgl
