/*
 * Tests DemoState's timeline of scenes on a GL test context. Scenes lie end to end by length, and
 * findScene and sceneTime turn an elapsed time into the current scene and the time within it. The
 * uniform setters reach every pass of every scene. Times count in nanoseconds, kSecond to the
 * second. Each pass draws iTime into red, which the render test reads back.
 */
#include "show/DemoState.h"

#include <gtest/gtest.h>

#include "tests/support/GlTestContext.h"

namespace {

constexpr int64_t kSecond = 1'000'000'000;

constexpr char kPlainShader[] = R"(
#version 430
in vec2 fragCoord;
out vec4 fragColor;
uniform float iTime;
void main() { fragColor = vec4(iTime, 0.0, 0.0, 1.0); }
)";

class DemoStateTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        GlTestContext::addShader("test/plain.fs", kPlainShader);
    }

    // Every pass is 4 x 4 with the plain shader; an input, when given, makes a chain of two
    // passes.
    static std::shared_ptr<qmgl::Buffer> pass(std::shared_ptr<qmgl::Buffer> in = {}) {
        if (!in) return std::make_shared<qmgl::Buffer>(4, 4, "p", kTestVertexKey, "test/plain.fs");
        return std::make_shared<qmgl::Buffer>(4, 4, "p", kTestVertexKey, "test/plain.fs", in);
    }

    // Scenes of 2, 3 and 5 seconds; the second a chain of two passes.
    static void addThreeScenes(DemoState& demo) {
        demo.scenes.emplace_back("a", pass(), 2 * kSecond);
        demo.scenes.emplace_back("b", pass(pass()), 3 * kSecond);
        demo.scenes.emplace_back("c", pass(), 5 * kSecond);
    }

    static float uniformValue(const qmgl::Buffer& buffer, const std::string& name) {
        const qmgl::UniformSlot* slot = buffer.findUniform(name);
        // A missing uniform gives -1000, a value no expectation uses, so the comparison fails
        // without reading through a null slot.
        if (slot == nullptr) return -1000.0f;
        EXPECT_EQ(slot->components, 1) << name;
        return slot->value[0];
    }
};

struct TimingCase {
    int64_t elapsed;
    int index;
    int64_t sceneTime;
};

TEST_F(DemoStateTest, SceneAtTheEdges) {
    DemoState demo;
    addThreeScenes(demo);
    // The scenes start at 0, 2 and 5 seconds and all end at 10; past the end, sceneTime counts
    // from 10 seconds, so 12 seconds gives 2.
    const TimingCase cases[] = {
        {0, 0, 0},
        {2 * kSecond - 1, 0, 2 * kSecond - 1},
        {2 * kSecond, 1, 0},  // an end belongs to the next scene
        {5 * kSecond, 2, 0},
        {10 * kSecond - 1, 2, 5 * kSecond - 1},
        {10 * kSecond, -1, 0},  // past the total: no scene
        {12 * kSecond, -1, 2 * kSecond},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(findScene(demo.scenes, c.elapsed).index, c.index) << c.elapsed;
        EXPECT_EQ(demo.sceneTime(c.elapsed), c.sceneTime) << c.elapsed;
        // The demo is finished exactly when no scene is found.
        EXPECT_EQ(demo.isFinished(c.elapsed), c.index < 0) << c.elapsed;
    }
}

TEST_F(DemoStateTest, EmptyTimelineIsFinishedAtOnce) {
    DemoState demo;
    EXPECT_TRUE(demo.isFinished(0));
    EXPECT_EQ(findScene(demo.scenes, 0).index, -1);
}

TEST_F(DemoStateTest, ZeroLengthSceneIsNeverCurrent) {
    DemoState demo;
    demo.scenes.emplace_back("empty", pass(pass()), 0);
    demo.scenes.emplace_back("next", pass(), kSecond);
    // A scene of length zero covers no time, so time 0 already falls in the next scene.
    EXPECT_EQ(findScene(demo.scenes, 0).index, 1);
    EXPECT_NE(demo.scenes[0].root->inputs[0]->framebuffer.id(), 0u) << "its targets still exist";
}

TEST_F(DemoStateTest, EverySceneStartsAtTimeZeroAndGlobalTimeMinusTwo) {
    DemoState demo;
    addThreeScenes(demo);
    for (int64_t start : {int64_t{0}, 2 * kSecond, 5 * kSecond}) {
        // At each scene's start, every pass of all three scenes, not only the current one, is
        // expected to hold the same values.
        demo.setFrameUniforms(start, 320, 200);
        for (const auto& scene : demo.scenes) {
            for (const auto& buffer : scene.collectBuffers()) {
                EXPECT_EQ(uniformValue(*buffer, "iTime"), 0.0f);
                EXPECT_EQ(uniformValue(*buffer, "iGlobalTime"), -2.0f);
                const qmgl::UniformSlot* resolution = buffer->findUniform("iResolution");
                ASSERT_NE(resolution, nullptr);
                EXPECT_EQ(resolution->components, 2);
                EXPECT_EQ(resolution->value[0], 320.0f);
                EXPECT_EQ(resolution->value[1], 200.0f);
            }
        }
    }
}

TEST_F(DemoStateTest, UniformsReachEveryPassAndTheLastValueWins) {
    DemoState demo;
    addThreeScenes(demo);
    demo.setUniform(qmgl::Uniform1f("iTime", 1.0f));
    demo.setUniform(qmgl::Uniform1f("iTime", 1.5f));
    int passes = 0;
    for (const auto& scene : demo.scenes) {
        for (const auto& buffer : scene.collectBuffers()) {
            EXPECT_EQ(uniformValue(*buffer, "iTime"), 1.5f);
            // Setting the same name twice overwrites the one slot rather than adding a second.
            EXPECT_EQ(buffer->uniforms.size(), 1u);
            ++passes;
        }
    }
    // Scenes a and c have one pass each and b a chain of two, four in all.
    EXPECT_EQ(passes, 4);
}

TEST_F(DemoStateTest, RenderDrawsTheCurrentSceneWithItsTime) {
    DemoState demo;
    // This fixture binds no vertex array in SetUp, so the demo is given a quad of its own to draw
    // with.
    demo.quad = qmgl::createQuad();
    demo.scenes.emplace_back("a", pass(), 2 * kSecond);
    demo.scenes.emplace_back("b", pass(), 2 * kSecond);
    const int64_t time = 2 * kSecond + kSecond / 2;
    demo.setFrameUniforms(time, 4, 4);
    demo.render(time);
    // 2.5 seconds falls half a second into scene b, so iTime is 0.5 and red reads 0.5 of 255.
    EXPECT_NEAR(GlTestContext::pixel(1, 1)[0], 0.5 * 255, 1);
}

}  // namespace
