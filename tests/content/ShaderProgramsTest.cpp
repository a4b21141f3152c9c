// Every program the scene table builds must compile and link on the GL driver
// the tests run on (Mesa's llvmpipe), not only in the reference compiler: a
// program that fails there draws nothing and its scene goes black.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/SceneTable.h"
#include "tests/content/ContentTestSupport.h"

namespace contenttest {
namespace {

constexpr size_t kSceneCount = 4;
constexpr size_t kPassCount = 13;

class ShaderProgramsTest : public ContentTest {};

TEST_F(ShaderProgramsTest, EveryPassOfEverySceneCompilesAndLinks) {
    const std::vector<Scene> scenes = content::buildScenes(kWidth, kHeight);
    ASSERT_EQ(scenes.size(), kSceneCount);
    size_t passes = 0;
    for (const Scene& scene : scenes) {
        for (const auto& pass : scene.collectBuffers()) {
            ::testing::internal::CaptureStderr();
            const bool built = pass->compile();
            const std::string driverLog = ::testing::internal::GetCapturedStderr();
            EXPECT_TRUE(built) << pass->vertexShaderKey << " + " << pass->fragmentShaderKey
                               << " on this driver:\n"
                               << driverLog;
            ++passes;
        }
    }
    EXPECT_EQ(passes, kPassCount);
}

}  // namespace
}  // namespace contenttest
