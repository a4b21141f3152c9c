/*
 * Tests qmgl::Buffer render passes on a GL test context. Each test registers small fragment
 * shaders under keys and builds 8 x 8 passes that may sample other passes as inputs. It then
 * checks drawn pixels or GL object names. A Scene built from a root pass gives each input a
 * framebuffer and texture while the root draws into the window, so chains are checked by the red
 * each pass adds. Other tests cover uniforms, compile and link failures, and rebuilding from
 * edited source. They also check that destroying or moving the owners of GL names deletes each
 * name once.
 */
#include "render/Buffer.h"

#include <gtest/gtest.h>

#include <memory>

#include "render/Quad.h"
#include "render/RenderTarget.h"
#include "render/Scene.h"
#include "tests/support/GlTestContext.h"

namespace {

using qmgl::Buffer;

// Draws a flat colour.
constexpr char kFlatShader[] = R"(
#version 430
in vec2 fragCoord;
out vec4 fragColor;
uniform vec4 flatColor;
void main() { fragColor = vec4(0.2, 0.4, 0.6, 1.0); }
)";

// Adds 0.25 to the red of its input on unit 0.
constexpr char kAddShader[] = R"(
#version 430
in vec2 fragCoord;
out vec4 fragColor;
uniform sampler2D inTexture0;
void main() { fragColor = texture(inTexture0, fragCoord) + vec4(0.25, 0.0, 0.0, 0.0); }
)";

// Shows its second input only.
constexpr char kSecondInputShader[] = R"(
#version 430
in vec2 fragCoord;
out vec4 fragColor;
uniform sampler2D inTexture0;
uniform sampler2D inTexture1;
void main() { fragColor = texture(inTexture1, fragCoord); }
)";

// Writes the uniform "value" into red.
constexpr char kUniformShader[] = R"(
#version 430
in vec2 fragCoord;
out vec4 fragColor;
uniform float value;
uniform vec2 size;
void main() { fragColor = vec4(value, size.x / 255.0, size.y / 255.0, 1.0); }
)";

constexpr char kBrokenShader[] = R"(
#version 430
out vec4 fragColor;
void main() { fragColor = undeclared; }
)";

// Red 0.8 instead of the flat shader's 0.2.
constexpr char kOtherFlatShader[] = R"(
#version 430
in vec2 fragCoord;
out vec4 fragColor;
void main() { fragColor = vec4(0.8, 0.4, 0.6, 1.0); }
)";

// The GL's own answer to "is this name alive?", from the context's lookup.
template <typename Function>
Function glQuery(const char* name) {
    // Looks up GL query functions by name, so tests can ask the driver directly whether a name
    // still denotes an object.
    return reinterpret_cast<Function>(GlTestContext::get().surface().getProcAddress(name));
}

class BufferTest : public GlTest {
  protected:
    // Shaders are registered before any pass is made, because a pass looks up and compiles its
    // source when it is constructed; MissingKeyReportsNoSuchShader captures that report around
    // make alone.
    void SetUp() override {
        GlTest::SetUp();
        GlTestContext::addShader("test/flat.fs", kFlatShader);
        GlTestContext::addShader("test/add.fs", kAddShader);
        GlTestContext::addShader("test/second.fs", kSecondInputShader);
        GlTestContext::addShader("test/uniform.fs", kUniformShader);
        GlTestContext::addShader("test/broken.fs", kBrokenShader);
        // The shared quad's vertex array is bound for every test and unbound in TearDown, so no
        // test leaves it bound for the next.
        gl.glBindVertexArray(GlTestContext::get().quadVertexArray());
    }
    void TearDown() override { gl.glBindVertexArray(0); }

    // An input, when given, becomes the pass's first input and is sampled as inTexture0.
    static std::shared_ptr<Buffer> make(const char* fragment, std::shared_ptr<Buffer> in = {}) {
        if (!in) return std::make_shared<Buffer>(8, 8, "test", kTestVertexKey, fragment);
        return std::make_shared<Buffer>(8, 8, "test", kTestVertexKey, fragment, std::move(in));
    }
};

TEST_F(BufferTest, ChainDrawsInputsBeforeConsumers) {
    // root <- a <- b: only b, then a, then root gives 0.2 + 0.25 + 0.25 red.
    auto b = make("test/flat.fs");
    auto a = make("test/add.fs", b);
    auto root = make("test/add.fs", a);
    Scene scene("chain", root, 1);
    // Scene's constructor is expected to give each non-root pass a framebuffer before render is
    // ever called.
    EXPECT_NE(a->framebuffer.id(), 0u);
    EXPECT_NE(b->framebuffer.id(), 0u);
    EXPECT_EQ(root->framebuffer.id(), 0u) << "the root draws into the window";
    EXPECT_EQ(root->colorTexture.id(), 0u);
    scene.render();
    auto rgba = GlTestContext::pixel(4, 4);
    // The flat shader's green 0.4 passes through both adds unchanged, showing that the inputs'
    // full colour is sampled.
    EXPECT_NEAR(rgba[0], 0.7 * 255, 2);
    EXPECT_NEAR(rgba[1], 0.4 * 255, 2);
}

TEST_F(BufferTest, SecondInputIsBoundToUnitOne) {
    auto first = make("test/flat.fs");
    // The second input reads 0.2 + 0.25 = 0.45 red against the first input's 0.2, so the pixel
    // shows which one unit one sampled.
    auto second = make("test/add.fs", make("test/flat.fs"));
    auto root = make("test/second.fs", first);
    root->inputs.push_back(second);
    Scene scene("two inputs", root, 1);
    scene.render();
    auto rgba = GlTestContext::pixel(4, 4);
    EXPECT_NEAR(rgba[0], 0.45 * 255, 2) << "inTexture1 must sample the second input";
}

TEST_F(BufferTest, PassReachedTwiceIsCollectedOnce) {
    auto shared = make("test/flat.fs");
    auto left = make("test/add.fs", shared);
    auto right = make("test/add.fs", shared);
    auto root = make("test/second.fs", left);
    root->inputs.push_back(right);
    Scene scene("diamond", root, 1);
    // Root, left, right and shared make four: shared is reached through both left and right but
    // must be collected once.
    EXPECT_EQ(scene.collectBuffers().size(), 4u);
    scene.render();
    // The root shows right, whose red is 0.2 + 0.25 = 0.45.
    EXPECT_NEAR(GlTestContext::pixel(4, 4)[0], 0.45 * 255, 2);
}

// Value 0.5 in red and size (10, 20) in green and blue, as the uniform programs draw them.
void expectValueAndSizeDrawn() {
    auto rgba = GlTestContext::pixel(2, 2);
    // 0.5 of 255 is 127.5, hence 128 within one; 10 and 20 divided by 255 come back exactly.
    EXPECT_NEAR(rgba[0], 128, 1);
    EXPECT_EQ(rgba[1], 10);
    EXPECT_EQ(rgba[2], 20);
}

TEST_F(BufferTest, UniformsArePushedBeforeTheDraw) {
    auto root = make("test/uniform.fs");
    root->setUniform(qmgl::Uniform1f("value", 0.5f));
    root->setUniform(qmgl::Uniform2f("size", 10.0f, 20.0f));
    // A uniform the program does not declare must neither stop the draw nor disturb the others.
    root->setUniform(qmgl::Uniform1f("unused", 1.0f));
    root->render();
    expectValueAndSizeDrawn();
}

TEST_F(BufferTest, UniformsFindTheirPlaceInARebuiltProgram) {
    // Uses a key of its own because the test replaces that key's source later, while other tests
    // use the uniform shader unchanged.
    GlTestContext::addShader("test/moved.fs", kUniformShader);
    auto root = make("test/moved.fs");
    root->setUniform(qmgl::Uniform1f("value", 0.5f));
    root->setUniform(qmgl::Uniform2f("size", 10.0f, 20.0f));
    root->render();
    ASSERT_NEAR(GlTestContext::pixel(2, 2)[0], 128, 1);
    // Another uniform declared first moves "value" and "size" in the new program.
    GlTestContext::addShader("test/moved.fs", R"(
#version 430
in vec2 fragCoord;
out vec4 fragColor;
uniform vec2 first;
uniform float second;
uniform float value;
uniform vec2 size;
void main() { fragColor = vec4(value, size.x / 255.0 + first.x, size.y / 255.0 + second, 1.0); }
)");
    // GL sets uniforms to zero on link, so first and second add nothing; the pixel matches only if
    // value and size reach their new locations.
    ASSERT_TRUE(root->rebuild());
    root->render();
    expectValueAndSizeDrawn();
}

TEST_F(BufferTest, RootViewportIsItsOwnSizeAtTheLowerLeft) {
    // The whole surface is cleared to black first, so any pixel the pass does not cover reads
    // zero.
    glClearColor(0, 0, 0, 0);
    glViewport(0, 0, kTestSurfaceSize, kTestSurfaceSize);
    glClear(GL_COLOR_BUFFER_BIT);
    make("test/flat.fs")->render();
    EXPECT_NEAR(GlTestContext::pixel(7, 7)[0], 0.2 * 255, 2);
    // Pixel (8, 8) lies one past the far corner of the 8 x 8 pass drawn from the origin.
    EXPECT_EQ(GlTestContext::pixel(8, 8)[0], 0) << "outside the 8 x 8 pass";
}

TEST_F(BufferTest, CompileFailureIsReportedAndTheProgramKept) {
    testing::internal::CaptureStderr();
    auto pass = make("test/broken.fs");
    std::string err = testing::internal::GetCapturedStderr();
    // A failed compile still leaves a program name in place, and the render below must then run
    // without a crash.
    EXPECT_NE(pass->program.id(), 0u);
    // The report names the shader's key as well as carrying the driver's log, which mentions the
    // bad identifier.
    EXPECT_NE(err.find("test/broken.fs"), std::string::npos) << err;
    EXPECT_NE(err.find("undeclared"), std::string::npos) << "the driver's log: " << err;
    pass->render();  // draws with the broken program, no crash
}

TEST_F(BufferTest, MissingKeyReportsNoSuchShader) {
    testing::internal::CaptureStderr();
    auto pass = make("test/not-there.fs");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("test/not-there.fs"), std::string::npos);
    EXPECT_NE(err.find("no such shader"), std::string::npos) << err;
}

TEST_F(BufferTest, RecompileReplacesAndDeletesTheProgram) {
    auto pass = make("test/flat.fs");
    GLuint first = pass->program.id();
    EXPECT_TRUE(pass->compile());
    ASSERT_NE(pass->program.id(), first);
    // Errors left by earlier calls are drained, so the check below sees only the error from
    // querying the old name.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint status = 0;
    gl.glGetProgramiv(first, GL_LINK_STATUS, &status);
    // Querying a name that no longer denotes a program object gives GL_INVALID_VALUE.
    EXPECT_EQ(glGetError(), GLenum(GL_INVALID_VALUE)) << "the first program must be deleted";
    pass->render();
    EXPECT_NEAR(GlTestContext::pixel(4, 4)[0], 0.2 * 255, 2);
}

TEST_F(BufferTest, DestroyingAPassDeletesItsProgramFramebufferAndTexture) {
    auto isProgram = glQuery<PFNGLISPROGRAMPROC>("glIsProgram");
    auto isFramebuffer = glQuery<PFNGLISFRAMEBUFFERPROC>("glIsFramebuffer");
    ASSERT_TRUE(isProgram && isFramebuffer);
    GLuint program = 0, framebuffer = 0, texture = 0;
    {
        auto pass = make("test/flat.fs");
        // A lone pass draws into the window, as the chain's root does, so a target is set to give
        // it a framebuffer and texture to check.
        pass->setTarget(qmgl::createRenderTarget(8, 8));
        program = pass->program.id();
        framebuffer = pass->framebuffer.id();
        texture = pass->colorTexture.id();
        EXPECT_TRUE(isProgram(program));
        EXPECT_TRUE(isFramebuffer(framebuffer));
        EXPECT_TRUE(glIsTexture(texture));
    }
    // With the only shared pointer gone, the pass is destroyed, and none of its three names may
    // still denote an object.
    EXPECT_FALSE(isProgram(program));
    EXPECT_FALSE(isFramebuffer(framebuffer));
    EXPECT_FALSE(glIsTexture(texture));
}

TEST_F(BufferTest, MovedNamesBelongToTheirNewOwnerOnly) {
    auto isFramebuffer = glQuery<PFNGLISFRAMEBUFFERPROC>("glIsFramebuffer");
    auto pass = make("test/flat.fs");
    {
        qmgl::RenderTarget target = qmgl::createRenderTarget(8, 8);
        // The moved-from target dies at the end of the block; had it kept its names, they would be
        // deleted under the pass.
        pass->setTarget(std::move(target));
    }
    EXPECT_TRUE(isFramebuffer(pass->framebuffer.id())) << "the moved-from target deleted it";
    EXPECT_TRUE(glIsTexture(pass->colorTexture.id()));
}

TEST_F(BufferTest, DestroyingTheQuadDeletesItsVertexArrayAndBuffer) {
    auto isVertexArray = glQuery<PFNGLISVERTEXARRAYPROC>("glIsVertexArray");
    auto isBuffer = glQuery<PFNGLISBUFFERPROC>("glIsBuffer");
    ASSERT_TRUE(isVertexArray && isBuffer);
    GLuint vertexArray = 0, vertexBuffer = 0;
    {
        qmgl::Quad quad = qmgl::createQuad();
        vertexArray = quad.vertexArray.id();
        vertexBuffer = quad.vertexBuffer.id();
        EXPECT_TRUE(isVertexArray(vertexArray));
        EXPECT_TRUE(isBuffer(vertexBuffer));
    }
    // Leaving the block destroys the quad, which must delete both names.
    EXPECT_FALSE(isVertexArray(vertexArray));
    EXPECT_FALSE(isBuffer(vertexBuffer));
}

TEST_F(BufferTest, FailedRebuildKeepsTheOldProgramDrawing) {
    GlTestContext::addShader("test/edited.fs", kFlatShader);
    auto pass = make("test/edited.fs");
    const GLuint first = pass->program.id();

    GlTestContext::addShader("test/edited.fs", kBrokenShader);
    testing::internal::CaptureStderr();
    // The broken source fails to compile, so rebuild returns false, prints the key on stderr and
    // stores the key and the driver's log in lastError.
    EXPECT_FALSE(pass->rebuild());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("test/edited.fs"), std::string::npos);
    EXPECT_EQ(pass->lastError.key, "test/edited.fs");
    EXPECT_NE(pass->lastError.log.find("undeclared"), std::string::npos) << pass->lastError.log;
    // The old program is kept, so the pass still draws the flat shader's 0.2 red.
    EXPECT_EQ(pass->program.id(), first);
    pass->render();
    EXPECT_NEAR(GlTestContext::pixel(4, 4)[0], 0.2 * 255, 2);

    GlTestContext::addShader("test/edited.fs", kOtherFlatShader);
    EXPECT_TRUE(pass->rebuild());
    // A successful rebuild clears the stored log and swaps in a new program that draws 0.8 red.
    EXPECT_TRUE(pass->lastError.log.empty()) << pass->lastError.log;
    EXPECT_NE(pass->program.id(), first);
    pass->render();
    EXPECT_NEAR(GlTestContext::pixel(4, 4)[0], 0.8 * 255, 2);
}

TEST_F(BufferTest, LinkFailureIsKeptWithoutAStageKey) {
    // Both stages compile; the program has no main to link.
    GlTestContext::addShader("test/nomain.fs",
                             "#version 430\nout vec4 fragColor;\nvoid other() {}\n");
    testing::internal::CaptureStderr();
    // Whatever the failure prints on stderr is captured and dropped; only the stored error is
    // checked.
    auto pass = make("test/nomain.fs");
    testing::internal::GetCapturedStderr();
    // A link failure belongs to no single stage, so no stage key is recorded, though the link log
    // is.
    EXPECT_EQ(pass->lastError.key, "");
    EXPECT_FALSE(pass->lastError.log.empty());
}

}  // namespace
