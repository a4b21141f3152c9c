#pragma once
// Owners of GL object names. Each name has exactly one owner, which deletes it
// when it goes (the context must still be current then); owners move, never copy.
// An owner holding 0 owns nothing and deletes nothing.
//
//     GlTexture texture = makeTexture();   // glGenTextures
//     glBindTexture(GL_TEXTURE_2D, texture.id());
//     ...                                  // glDeleteTextures when texture goes

#include <GL/gl.h>

#include <utility>

void deleteGlProgram(GLuint id);
void deleteGlFramebuffer(GLuint id);
void deleteGlTexture(GLuint id);
void deleteGlVertexArray(GLuint id);
void deleteGlVertexBuffer(GLuint id);

template <void (*Delete)(GLuint)>
class GlName {
  public:
    GlName() = default;
    explicit GlName(GLuint id) : id_(id) {}
    ~GlName() { reset(); }

    GlName(GlName&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
    GlName& operator=(GlName&& other) noexcept {
        if (this != &other) reset(std::exchange(other.id_, 0));
        return *this;
    }
    GlName(const GlName&) = delete;
    GlName& operator=(const GlName&) = delete;

    GLuint id() const { return id_; }

    // Deletes the name held, if any, and takes id in its place.
    void reset(GLuint id = 0) {
        if (id_ != 0) Delete(id_);
        id_ = id;
    }

  private:
    GLuint id_ = 0;
};

using GlProgram = GlName<deleteGlProgram>;
using GlFramebuffer = GlName<deleteGlFramebuffer>;
using GlTexture = GlName<deleteGlTexture>;
using GlVertexArray = GlName<deleteGlVertexArray>;
using GlVertexBuffer = GlName<deleteGlVertexBuffer>;

// One new name each (glCreateProgram, glGen*), not yet bound.
GlProgram makeProgram();
GlFramebuffer makeFramebuffer();
GlTexture makeTexture();
GlVertexArray makeVertexArray();
GlVertexBuffer makeVertexBuffer();
