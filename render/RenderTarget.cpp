/*
 * Creates an off-screen target: a framebuffer plus a width × height RGBA8 texture with no initial
 * data, linear filtering and repeat wrapping, attached as colour attachment 0. The texture is set
 * up while both objects are bound. Both bindings are reset to 0 before the target is returned.
 */
#include "render/RenderTarget.h"

#include "gl/GLFunctions.h"

namespace qmgl {

RenderTarget createRenderTarget(int width, int height) {
    RenderTarget target{makeFramebuffer(), makeTexture()};
    gl.glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer.id());
    glBindTexture(GL_TEXTURE_2D, target.colorTexture.id());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // The wrap modes go through the float setter, so the enum values are cast to float.
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLfloat>(GL_REPEAT));
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLfloat>(GL_REPEAT));
    gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                              target.colorTexture.id(), 0);
    // Completeness is not acted on: an incomplete target simply draws nothing.
    gl.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindTexture(GL_TEXTURE_2D, 0);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return target;
}

}  // namespace qmgl
