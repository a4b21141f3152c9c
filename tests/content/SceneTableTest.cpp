// The running order: four scenes with their durations, each a chain of passes
// with the right stage keys and names, every pass at the output size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/SceneTable.h"
#include "tests/content/ContentTestSupport.h"

namespace contenttest {
namespace {

constexpr int kOutputWidth = 1280;
constexpr int kOutputHeight = 720;
constexpr int64_t kSecond = 1'000'000'000;

struct PassKind {
    const char* name;
    const char* vertexKey;
    const char* fragmentKey;
};

constexpr PassKind kAntiAliasing{"fxaa", "shaders/fxaa.vs", "shaders/fxaa.fs"};
constexpr PassKind kScanLines{"post", "shaders/post.vs", "shaders/post.fs"};

struct SceneRow {
    int64_t seconds;
    std::vector<PassKind> chain;  // source first, root last
};

class SceneTableTest : public ContentTest {};

TEST_F(SceneTableTest, FourScenesWithTheirChainsAtTheOutputSize) {
    const std::vector<SceneRow> table = {
        {22, {{"intro", "shaders/tollan.vs", "done/lavaIntro.fs"}, kAntiAliasing, kScanLines}},
        {77,
         {{"intro", "shaders/demo.vs", "done/mountainNoise.fs"},
          {"fxaa", "shaders/demo.vs", "done/mountain.fs"},
          kAntiAliasing,
          {"post", "shaders/demo.vs", "done/mountainPost.fs"}}},
        {40, {{"intro", "shaders/tollan.vs", "done/lavaScene2.fs"}, kAntiAliasing, kScanLines}},
        {40, {{"intro", "shaders/tollan.vs", "done/outro.fs"}, kAntiAliasing, kScanLines}},
    };
    const std::vector<Scene> scenes = content::buildScenes(kOutputWidth, kOutputHeight);
    ASSERT_EQ(scenes.size(), table.size());
    int passes = 0;
    for (size_t s = 0; s < table.size(); ++s) {
        const Scene& scene = scenes[s];
        EXPECT_EQ(scene.name, "introScene") << "scene " << s;
        EXPECT_EQ(scene.duration, table[s].seconds * kSecond) << "scene " << s;
        // Walk from the root back to the source: one input per pass.
        const qmgl::Buffer* pass = scene.root.get();
        for (size_t k = table[s].chain.size(); k-- > 0;) {
            ASSERT_NE(pass, nullptr) << "scene " << s << " ends early";
            const PassKind& kind = table[s].chain[k];
            EXPECT_EQ(pass->name, kind.name) << "scene " << s << " pass " << k;
            EXPECT_EQ(pass->vertexShaderKey, kind.vertexKey) << "scene " << s << " pass " << k;
            EXPECT_EQ(pass->fragmentShaderKey, kind.fragmentKey) << "scene " << s << " pass " << k;
            EXPECT_EQ(pass->width, kOutputWidth) << "scene " << s << " pass " << k;
            EXPECT_EQ(pass->height, kOutputHeight) << "scene " << s << " pass " << k;
            ++passes;
            if (k == 0) {
                EXPECT_TRUE(pass->inputs.empty()) << "scene " << s << ": the source has no input";
                break;
            }
            ASSERT_EQ(pass->inputs.size(), 1u) << "scene " << s << " pass " << k;
            pass = pass->inputs[0].get();
        }
    }
    EXPECT_EQ(passes, 13);
    // Nothing is shared between scenes: each has its own anti-aliasing pass.
    EXPECT_NE(scenes[0].root->inputs[0], scenes[2].root->inputs[0]);
}

}  // namespace
}  // namespace contenttest
