// The scenes' fades: where the show cuts from one scene to the next the
// picture is black (or, at the mountain scene's end, at half brightness), and
// the outro is at full brightness before its fade-out.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/content/ContentTestSupport.h"

namespace contenttest {
namespace {

// The frame loop draws a frame about every 16 ms; the last frame of a scene
// can come this long before its end.
constexpr double kFrameStep = 1.0 / 60.0;

// Scene starts and ends, show seconds.
constexpr double kMountainStart = 22.0;
constexpr double kLavaScene2Start = 99.0;
constexpr double kOutroStart = 139.0;
constexpr double kShowEnd = 179.0;

struct ChainEnd {
    const char* name;
    const char* sceneKey;
    double sceneSeconds;
};

// Test names and failure messages show the row's name, not its bytes.
void PrintTo(const ChainEnd& end, std::ostream* out) {
    *out << end.name;
}

class SceneEndTest : public ContentTest, public ::testing::WithParamInterface<ChainEnd> {};

// The instant a scene ends is never drawn by the show (it belongs to the next
// scene), so the scene's own chain is drawn at exactly that time.
TEST_P(SceneEndTest, LastInstantIsBlack) {
    const ChainEnd& end = GetParam();
    PassChain chain(kWidth, kHeight, {sourceStage(end.sceneKey), kFxaaStage, kPostStage});
    chain.drawAt(end.sceneSeconds);
    const ColourStats stats = colourStats(chain.result());
    EXPECT_EQ(stats.max, 0) << end.sceneKey << " at iTime " << end.sceneSeconds << ", mean "
                            << stats.mean;
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneEndTest,
                         ::testing::Values(ChainEnd{"lavaIntroAt22", "done/lavaIntro.fs", 22.0},
                                           ChainEnd{"lavaScene2At40", "done/lavaScene2.fs", 40.0},
                                           ChainEnd{"outroAt40", "done/outro.fs", 40.0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ShowInstant {
    const char* name;
    double showSeconds;
};

void PrintTo(const ShowInstant& instant, std::ostream* out) {
    *out << instant.name;
}

class BlackFrameTest : public ContentTest, public ::testing::WithParamInterface<ShowInstant> {};

TEST_P(BlackFrameTest, FrameIsBlack) {
    const ShowInstant& instant = GetParam();
    const ColourStats stats = colourStats(ShowContext::get().renderAt(instant.showSeconds), 3);
    EXPECT_EQ(stats.max, 0) << "show time " << instant.showSeconds << ", mean " << stats.mean;
}

// Frames the show really draws: the first of each scene that fades in, the
// mountain scene until its lighting starts (its time runs 2 s behind the
// scene's, and lighting and fog glow rise from 2 s of that time), and the last
// frame before each cut out of a fade to black.
INSTANTIATE_TEST_SUITE_P(
    Show, BlackFrameTest,
    ::testing::Values(ShowInstant{"lavaIntroLastFrame", kMountainStart - kFrameStep},
                      ShowInstant{"mountainStart", kMountainStart},
                      ShowInstant{"mountainAt2", kMountainStart + 2.0},
                      ShowInstant{"mountainAt3_9", kMountainStart + 3.9},
                      ShowInstant{"mountainAt4", kMountainStart + 4.0},
                      ShowInstant{"lavaScene2Start", kLavaScene2Start},
                      ShowInstant{"lavaScene2LastFrame", kOutroStart - kFrameStep},
                      ShowInstant{"outroStart", kOutroStart},
                      ShowInstant{"outroLastFrame", kShowEnd - kFrameStep}),
    [](const auto& info) { return std::string(info.param.name); });

// The outro's fade-out starts at 30 s; mean colour there is about 14/255 at
// this size, against 0 at its ends.
constexpr double kOutroFullTime = kOutroStart + 30.0;
constexpr double kVisibleOutroMean = 8.0;

class OutroBrightnessTest : public ContentTest {};

TEST_F(OutroBrightnessTest, FullBrightnessAtThirtySeconds) {
    const ColourStats stats = colourStats(ShowContext::get().renderAt(kOutroFullTime), 3);
    EXPECT_GE(stats.mean, kVisibleOutroMean);
}

// The mountain landscape is scaled by 1 - 0.5 (T - 74) once its time T passes
// 74 (scene time 76), which reaches one half when the scene ends (scene time
// 77). The fade cannot be switched off, so the end is compared with the frame
// where it has not begun: fog fills that stretch of the flight, so the
// unfaded picture barely changes over that last second.
constexpr double kMountainFadeStart = 76.0;
constexpr double kMountainEnd = 77.0;
constexpr double kHalf = 0.5;
constexpr double kHalfTolerance = 0.05;
constexpr int kNearWhite = 250;
constexpr int kHalfWhite = 128;  // 255 / 2, rounded up

class MountainEndTest : public ContentTest {};

TEST_F(MountainEndTest, EndsAtHalfBrightness) {
    PassChain chain(kWidth, kHeight, {kNoiseStage, kMountainStage, kFxaaStage, kMountainPostStage});
    chain.drawAt(kMountainFadeStart);
    const ColourStats before = colourStats(chain.result());
    chain.drawAt(kMountainEnd);
    const ColourStats end = colourStats(chain.result());
    ASSERT_GT(before.mean, 0.0);
    EXPECT_NEAR(end.mean / before.mean, kHalf, kHalfTolerance)
        << "mean " << end.mean << " at the end, " << before.mean << " before the fade";
    // Tone mapping keeps every colour below 1, so after the fade nothing is
    // brighter than half white, while unfaded the lights nearly reach white.
    EXPECT_GE(before.max, kNearWhite);
    EXPECT_LE(end.max, kHalfWhite);
}

}  // namespace
}  // namespace contenttest
