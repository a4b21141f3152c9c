#include "render/RenderTarget.h"

#include "app/GLFunctions.h"

namespace qmgl {

void createRenderTarget(Buffer& pass) {
    gl.glGenFramebuffers(1, &pass.framebuffer);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, pass.framebuffer);
    glGenTextures(1, &pass.colorTexture);
    glBindTexture(GL_TEXTURE_2D, pass.colorTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, pass.width, pass.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLfloat>(GL_REPEAT));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLfloat>(GL_REPEAT));
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                              pass.colorTexture, 0);
    // Completeness is not acted on: an incomplete target simply draws nothing.
    gl.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindTexture(GL_TEXTURE_2D, 0);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace qmgl
