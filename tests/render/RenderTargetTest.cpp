/*
 * Tests the render targets that passes draw into. A created target must be a complete framebuffer
 * with an 8-bit RGBA colour texture of the asked size that filters linearly and repeats. A
 * two-pass scene reads a striped 4 x 1 input past its right edge to show the repeat. A three-pass
 * chain checks that each input gets its own texture while the root has none.
 */
#include "render/RenderTarget.h"

#include <gtest/gtest.h>

#include "render/Scene.h"
#include "tests/support/GlTestContext.h"

namespace {

using qmgl::Buffer;

// Four texels across: red 0.1, 0.35, 0.6, 0.85.
constexpr char kStripesShader[] = R"(
#version 430
in vec2 fragCoord;
out vec4 fragColor;
void main() { fragColor = vec4(0.1 + 0.25 * floor(fragCoord.x * 4.0), 0.0, 0.0, 1.0); }
)";

// Left half reads its input at x = 1.25 + half a texel, right half at 0.25 + half a texel.
constexpr char kWrapShader[] = R"(
#version 430
in vec2 fragCoord;
out vec4 fragColor;
uniform sampler2D inTexture0;
void main() {
    float x = fragCoord.x < 0.5 ? 1.375 : 0.375;
    fragColor = texture(inTexture0, vec2(x, 0.5));
}
)";

class RenderTargetTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        GlTestContext::addShader("test/stripes.fs", kStripesShader);
        GlTestContext::addShader("test/wrap.fs", kWrapShader);
        gl.glBindVertexArray(GlTestContext::get().quadVertexArray());
    }
    void TearDown() override { gl.glBindVertexArray(0); }
};

TEST_F(RenderTargetTest, TargetIsRgba8LinearAndRepeating) {
    qmgl::RenderTarget target = qmgl::createRenderTarget(16, 8);
    ASSERT_NE(target.framebuffer.id(), 0u);
    ASSERT_NE(target.colorTexture.id(), 0u);
    glBindTexture(GL_TEXTURE_2D, target.colorTexture.id());
    GLint format = 0, width = 0, height = 0, red = 0, alpha = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_RED_SIZE, &red);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &alpha);
    // Drivers may report the unsized or the sized format, so either is accepted, and the 8 bits of
    // red and alpha are checked on their own.
    EXPECT_TRUE(format == GL_RGBA || format == GL_RGBA8) << format;
    EXPECT_EQ(red, 8);
    EXPECT_EQ(alpha, 8);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 8);
    GLint minFilter = 0, magFilter = 0, wrapS = 0, wrapT = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    EXPECT_EQ(minFilter, GL_LINEAR);
    EXPECT_EQ(magFilter, GL_LINEAR);
    EXPECT_EQ(wrapS, GL_REPEAT);
    EXPECT_EQ(wrapT, GL_REPEAT);
    glBindTexture(GL_TEXTURE_2D, 0);
    gl.glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer.id());
    // The colour texture must be attached for the framebuffer to be complete; the default
    // framebuffer is bound again afterwards.
    EXPECT_EQ(gl.glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    gl.glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(RenderTargetTest, ReadAtOnePointTwoFiveGivesTheTexelAtPointTwoFive) {
    // With 4 texels across, floor(x * 4) picks texel 0 to 3, so red runs 0.1, 0.35, 0.6 and 0.85.
    auto stripes = std::make_shared<Buffer>(4, 1, "stripes", kTestVertexKey, "test/stripes.fs");
    auto root = std::make_shared<Buffer>(8, 1, "wrap", kTestVertexKey, "test/wrap.fs", stripes);
    Scene scene("wrap", root, 1);
    scene.render();
    // In the 8-wide root, pixel 1 has fragCoord.x 1.5 / 8, below 0.5, and reads at 1.375. Pixel 6
    // has 6.5 / 8 and reads at 0.375. Repeat wrapping puts both at the centre of texel 1, red
    // 0.35, so linear filtering blends in no neighbour.
    auto wrapped = GlTestContext::pixel(1, 0);
    auto direct = GlTestContext::pixel(6, 0);
    EXPECT_NEAR(direct[0], 0.35 * 255, 2);
    // Exact equality holds only if the wrapped read and the direct read land on the same texel.
    EXPECT_EQ(wrapped[0], direct[0]);
}

TEST_F(RenderTargetTest, ChainOfThreeCreatesTwoTargets) {
    auto b = std::make_shared<Buffer>(4, 4, "b", kTestVertexKey, "test/stripes.fs");
    auto a = std::make_shared<Buffer>(4, 4, "a", kTestVertexKey, "test/wrap.fs", b);
    auto root = std::make_shared<Buffer>(4, 4, "root", kTestVertexKey, "test/wrap.fs", a);
    // Building the scene alone creates the targets; nothing is rendered.
    Scene scene("three", root, 0);
    EXPECT_NE(a->colorTexture.id(), 0u);
    EXPECT_NE(b->colorTexture.id(), 0u);
    // a and b need separate textures, because a samples b while it draws into its own.
    EXPECT_NE(a->colorTexture.id(), b->colorTexture.id());
    EXPECT_EQ(root->framebuffer.id(), 0u);
    EXPECT_EQ(root->colorTexture.id(), 0u);
}

}  // namespace
