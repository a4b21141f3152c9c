/*
 * Gives the GlName owners their delete functions, and gives the factories a fresh name for each
 * owner. Program names come from glCreateProgram and the others from glGen*. Each id starts at 0,
 * so an owner holds 0 and deletes nothing unless the call writes a name.
 */
#include "gl/GlObjects.h"

#include "gl/GLFunctions.h"

void deleteGlProgram(GLuint id) {
    gl.glDeleteProgram(id);
}
void deleteGlFramebuffer(GLuint id) {
    gl.glDeleteFramebuffers(1, &id);
}
void deleteGlTexture(GLuint id) {
    // Textures use the OpenGL 1.1 calls directly rather than the table in gl.
    glDeleteTextures(1, &id);
}
void deleteGlVertexArray(GLuint id) {
    gl.glDeleteVertexArrays(1, &id);
}
void deleteGlVertexBuffer(GLuint id) {
    gl.glDeleteBuffers(1, &id);
}

GlProgram makeProgram() {
    return GlProgram(gl.glCreateProgram());
}

GlFramebuffer makeFramebuffer() {
    GLuint id = 0;
    gl.glGenFramebuffers(1, &id);
    return GlFramebuffer(id);
}

GlTexture makeTexture() {
    GLuint id = 0;
    glGenTextures(1, &id);
    return GlTexture(id);
}

GlVertexArray makeVertexArray() {
    GLuint id = 0;
    gl.glGenVertexArrays(1, &id);
    return GlVertexArray(id);
}

GlVertexBuffer makeVertexBuffer() {
    GLuint id = 0;
    gl.glGenBuffers(1, &id);
    return GlVertexBuffer(id);
}
