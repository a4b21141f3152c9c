#pragma once
// Off-screen targets: every pass but a scene's root draws into a framebuffer
// with one RGBA8 colour texture (linear filtering, repeat wrapping) that its
// consumers sample. Deleted with the pass.

#include "render/Buffer.h"

namespace qmgl {

// Gives pass its framebuffer and colour texture of the pass's size.
void createRenderTarget(Buffer& pass);

}  // namespace qmgl
