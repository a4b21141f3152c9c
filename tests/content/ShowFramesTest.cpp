// The whole show as the frame loop draws it: at times where each scene should
// show something, the picture is not black and it moves. A scene whose program
// fails to build, or whose time uniform never arrives, fails here.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include <vector>
#include "render/ShaderSources.h"

#include "tests/content/ContentTestSupport.h"

namespace contenttest {
namespace {

// The dimmest of these frames has a mean colour of about 5/255 at this size.
constexpr double kVisibleMean = 2.0;

struct SceneTimes {
    const char* name;
    std::vector<double> showSeconds;
};

// Test names and failure messages show the scene, not its bytes.
void PrintTo(const SceneTimes& times, std::ostream* out) {
    *out << times.name;
}

class ShowFramesTest : public ContentTest, public ::testing::WithParamInterface<SceneTimes> {};

TEST_P(ShowFramesTest, VisibleAndMoving) {
    ShowContext& show = ShowContext::get();
    std::vector<std::vector<uint8_t>> frames;
    for (double seconds : GetParam().showSeconds) {
        frames.push_back(show.renderAt(seconds));
        EXPECT_GT(colourStats(frames.back(), 3).mean, kVisibleMean) << "show time " << seconds;
    }
    for (size_t i = 1; i < frames.size(); ++i) {
        EXPECT_NE(frames[i], frames[i - 1]) << "same picture at " << GetParam().showSeconds[i - 1]
                                            << " and " << GetParam().showSeconds[i] << " s";
    }
}

// Times inside each scene, clear of its fades.
INSTANTIATE_TEST_SUITE_P(Scenes, ShowFramesTest,
                         ::testing::Values(SceneTimes{"lavaIntro", {3.0, 10.0, 17.0}},
                                           SceneTimes{"mountain", {32.0, 52.0, 72.0, 92.0}},
                                           SceneTimes{"lavaScene2", {109.0, 119.0, 129.0}},
                                           SceneTimes{"outro", {146.0, 156.0, 166.0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// FNV-1a over the frame's bytes: any change of any pixel changes it.
uint64_t frameHash(const std::vector<uint8_t>& rgb) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (uint8_t byte : rgb) hash = (hash ^ byte) * 0x100000001b3ull;
    return hash;
}

struct PinnedFrame {
    double showSeconds;
    uint64_t hash;  // of the RGB bytes, top row first, at kWidth × kHeight
};

template <size_t Count>
void expectPinned(const PinnedFrame (&frames)[Count]) {
    for (const PinnedFrame& frame : frames) {
        EXPECT_EQ(frameHash(ShowContext::get().renderAt(frame.showSeconds)), frame.hash)
            << "show time " << frame.showSeconds << " s";
    }
}

// The show's pictures are reproducible to the bit on the driver the tests run
// on (Mesa llvmpipe). Restructuring the frame code must not move one pixel;
// a change that means to alter the picture updates these with its reason.
class ShowPixelsTest : public ContentTest {};

TEST_F(ShowPixelsTest, FramesStayBitForBit) {
    const PinnedFrame frames[] = {
        {12.0, 0xfeaa5fd139641fdfull},
        {60.0, 0xbe675513b39ef271ull},
        {120.0, 0x7eaa03dfe289eb84ull},
        {150.0, 0x9b2e1f9a7bc28e9aull},
    };
    expectPinned(frames);
}

// Two or three frames a scene, over its fades and near its ends, as drawn
// before the helpers the scenes share became pieces: the camera and the fog
// step, now functions, give the very same pixels as the code they replace.
TEST_F(ShowPixelsTest, FramesAcrossEverySceneStayBitForBit) {
    const PinnedFrame frames[] = {
        {1.0, 0xef2e9c338c1511f5ull},   {5.0, 0x620e3cf4013bf9b5ull},
        {8.5, 0xde2262a642057172ull},   {16.0, 0xefe6953c7410f060ull},
        {20.0, 0xfa665c8dd6ada0faull},  {21.5, 0x221860c0a72941ddull},
        {27.0, 0x91f3ab88a9a2e8caull},  {36.0, 0x6b86a3963f89f360ull},
        {45.0, 0xd782171f0d8a881dull},  {55.0, 0x45574eb7e2efd31dull},
        {70.0, 0x864d118feeabe9b6ull},  {85.0, 0xe6fb96dafdccc05dull},
        {96.0, 0x76cf9a9e2af255bdull},  {98.5, 0x9422b9302dc0761full},
        {100.5, 0x4a3fd45b751dc2f1ull}, {105.0, 0xff16701868387bc3ull},
        {112.0, 0xa3dcf4cbd74d5869ull}, {125.0, 0x5ce4f26e7c6361f6ull},
        {132.0, 0x57d36b48f51f0b95ull}, {137.5, 0xf9d40dd039e2bb43ull},
        {140.0, 0xc3da9af4c8a8b842ull}, {144.0, 0xfc64d344d0a61caaull},
        {146.0, 0x8f6762cbf8df1634ull}, {160.0, 0x13c568a4ae612581ull},
        {170.0, 0xa65e4fbe2d2bd427ull}, {177.0, 0xfde7be0c3ed4746dull},
    };
    expectPinned(frames);
}

// Live shader editing: a stage edited into something that does not compile
// leaves every pass drawing with the program it had; the fixed text takes over.
TEST_F(ShowPixelsTest, BrokenShaderEditKeepsThePicture) {
    const PinnedFrame frame{12.0, 0xfeaa5fd139641fdfull};
    const std::string key = "shaders/post.fs";
    const std::string original = qmgl::ShaderSources::global().get(key);
    ShowPicture& picture = ShowContext::get().picture();

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(picture.replaceShader(key, "#version 430\nvoid main() { broken }\n"));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(key), std::string::npos) << log;
    EXPECT_EQ(frameHash(ShowContext::get().renderAt(frame.showSeconds)), frame.hash);

    std::string darker = original;
    const size_t mainAt = darker.rfind('}');
    ASSERT_NE(mainAt, std::string::npos);
    darker.insert(mainAt, "    fragColor.rgb *= 0.5;\n");
    EXPECT_TRUE(picture.replaceShader(key, darker));
    EXPECT_NE(frameHash(ShowContext::get().renderAt(frame.showSeconds)), frame.hash);

    EXPECT_TRUE(picture.replaceShader(key, original));
    EXPECT_EQ(frameHash(ShowContext::get().renderAt(frame.showSeconds)), frame.hash);
}

}  // namespace
}  // namespace contenttest
