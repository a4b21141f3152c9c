#pragma once
// Off-screen targets: every pass but a scene's root draws into a framebuffer
// with one RGBA8 colour texture (linear filtering, repeat wrapping) that its
// consumers sample. The pass that takes a target owns it.

#include "gl/GlObjects.h"

namespace qmgl {

struct RenderTarget {
    GlFramebuffer framebuffer;
    GlTexture colorTexture;
};

// A framebuffer with a width × height colour texture, contents undefined.
RenderTarget createRenderTarget(int width, int height);

}  // namespace qmgl
