// The title, the clock text, scene names and the first error of a GL log.

#include <gtest/gtest.h>

#include "app/studio/StudioText.h"

namespace studio {
namespace {

constexpr int64_t kMillisecond = 1'000'000;

TEST(StudioTextTest, ClockIsMinutesSecondsAndHundredthsTruncated) {
    // Hundredths are truncated, not rounded: 9 ms shows .00 and 59.999 s shows 00:59.99. A
    // negative time gets a leading minus, as in -00:01.50.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "00:00.00"},
        {9 * kMillisecond, "00:00.00"},
        {59'999 * kMillisecond, "00:59.99"},
        {60'000 * kMillisecond, "01:00.00"},
        {99'000 * kMillisecond + 123 * kMillisecond, "01:39.12"},
        {179'000 * kMillisecond, "02:59.00"},
        {-1'500 * kMillisecond, "-00:01.50"},
    };
    for (const auto& [time, text] : cases) EXPECT_EQ(formatClock(time), text) << time;
}

// The title joins its fields with " | ". Position {67, 3} shows as "bar 67.3". Scene index 2 of 4
// shows as "scene 3/4", counting from one. 24.04 fps shows to one decimal as 24.0.
TEST(StudioTextTest, TitleShowsTimeBarSceneRateStateAndReload) {
    TitleInfo info;
    info.time = 99'000 * kMillisecond;
    info.position = {67, 3};
    info.sceneIndex = 2;
    info.sceneCount = 4;
    info.sceneName = "lavaScene2";
    info.framesPerSecond = 24.04;
    info.paused = true;
    info.lastReload = "done/outro.fs:12: syntax error";
    EXPECT_EQ(studioTitle(info),
              "Tarsk studio | 01:39.00 | bar 67.3 | scene 3/4 lavaScene2 | 24.0 fps | paused | "
              "done/outro.fs:12: syntax error");
    // With looping on and no reload text, the state word is "loop" and the reload field is left
    // out.
    info.paused = false;
    info.looping = true;
    info.lastReload.clear();
    EXPECT_EQ(studioTitle(info),
              "Tarsk studio | 01:39.00 | bar 67.3 | scene 3/4 lavaScene2 | 24.0 fps | loop");
}

TEST(StudioTextTest, ShaderLogGivesFileLineAndTheDriversText) {
    const std::pair<const char*, const char*> cases[] = {
        // Mesa
        {"0:12(5): error: syntax error, unexpected IDENTIFIER\n0:13(1): error: blah\n",
         "outro.fs:12: syntax error, unexpected IDENTIFIER"},
        // a warning before the error is passed over
        {"0:3(10): warning: unused\n0:7(2): error: `x' undeclared\n", "outro.fs:7: `x' undeclared"},
        // NVIDIA
        {"0(21) : error C1008: undefined variable \"col\"\n",
         "outro.fs:21: undefined variable \"col\""},
        // glslang and others
        {"ERROR: 0:4: 'foo' : undeclared identifier\n",
         "outro.fs:4: 'foo' : undeclared identifier"},
        // no line
        {"error: linking with uncompiled shader\n",
         "outro.fs: error: linking with uncompiled shader"},
        {"", "outro.fs: does not build (the driver gave no log)"},
    };
    // A log with no line number gives the file name and the driver's text; an empty log gives a
    // fixed message.
    for (const auto& [log, expected] : cases) {
        EXPECT_EQ(describeShaderLog("outro.fs", log), expected) << log;
    }
}

TEST(StudioTextTest, SceneIsNamedByTheStemItsProgramsShare) {
    // The test expects the done/ programs alone to set the label: mountainPost, mountain and
    // mountainNoise share the stem "mountain". With only a shaders/ program the label is "scene".
    EXPECT_EQ(sceneLabel({"done/mountainPost.fs", "shaders/fxaa.fs", "done/mountain.fs",
                          "done/mountainNoise.fs"}),
              "mountain");
    EXPECT_EQ(sceneLabel({"shaders/post.fs", "shaders/fxaa.fs", "done/lavaScene2.fs"}),
              "lavaScene2");
    EXPECT_EQ(sceneLabel({"shaders/post.fs"}), "scene");
}

}  // namespace
}  // namespace studio
