// Live reload as a user meets it: a temporary copy of the content folder and
// the song source is edited while the studio draws and plays. A good edit
// shows at the next frame; a broken one is reported with its file and line
// while the old program keeps drawing; a song edit restarts the music where
// the show is.

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <thread>

#include "app/studio/SongTempo.h"
#include "app/studio/StudioController.h"
#include "app/studio/StudioReloader.h"
#include "app/studio/StudioScenes.h"
#include "app/studio/StudioSound.h"
#include "music/EmbeddedSong.h"
#include "platform/Clock.h"
#include "platform/SoundDevice.h"
#include "show/ShowPicture.h"
#include "tests/support/GlTestContext.h"

namespace studio {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kSecond = 1'000'000'000;
constexpr int64_t kOutroTime = 150 * kSecond;
constexpr int64_t kMillisecond = 1'000'000;

std::string flatColourShader(const char* colour) {
    return std::string(
               "\n#version 430\nin vec2 fragCoord;\nout vec4 fragColor;\n\nvoid main() {\n") +
           "    fragColor = vec4(" + colour + ", 1.0);\n}\n";
}

// Line 7 is broken.
const std::string kBrokenShader =
    "\n#version 430\nin vec2 fragCoord;\nout vec4 fragColor;\n\nvoid main() {\n"
    "    fragColor = vec4(1.0, 0.0, 0.0 1.0);\n}\n";

void writeFile(const fs::path& path, const std::string& text) {
    // Through a rename, as many editors save.
    const fs::path partial = path.string() + ".partial";
    {
        std::ofstream out(partial, std::ios::binary);
        out << text;
    }
    fs::rename(partial, path);
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the first from in text by to; the line it was on (from 1), or 0
// when text has no from.
int replaceOnce(std::string& text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    if (at == std::string::npos) return 0;
    text.replace(at, from.size(), to);
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
}

struct Report {
    std::string text;
    bool isError = false;
};

class LiveReloadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(GlTestContext::get().ok());
        root = fs::temp_directory_path() / ("tarsk-reload-" + std::to_string(::getpid()));
        fs::remove_all(root);
        const fs::path source(TARSK_SOURCE_DIR);
        fs::create_directories(root / "content");
        fs::copy(source / "content" / "shaders", root / "content" / "shaders");
        fs::copy(source / "content" / "done", root / "content" / "done");
        fs::copy(source / "content" / "pieces", root / "content" / "pieces");
        fs::create_directories(root / "song");
        fs::copy(source / "music" / "song" / "show.song", root / "song" / "show.song");
        ASSERT_EQ(picture.open(GlTestContext::get().surface()), "");
        picture.buildScenes(kTestSurfaceSize, kTestSurfaceSize);
    }
    void TearDown() override { fs::remove_all(root); }

    // A reloader of the copied files that keeps its reports in reports.
    StudioReloader makeReloader(StudioSound& sound, StudioController& controller) {
        return StudioReloader((root / "content").string(), (root / "song" / "show.song").string(),
                              picture, sound, controller,
                              [this](const std::string& text, bool isError) {
                                  reports.push_back({text, isError});
                              });
    }

    std::vector<uint8_t> frameAt(int64_t time) {
        picture.draw(time);
        return picture.readFrame();
    }

    std::array<unsigned char, 4> centreAt(int64_t time) {
        picture.draw(time);
        return GlTestContext::pixel(kTestSurfaceSize / 2, kTestSurfaceSize / 2);
    }

    fs::path root;
    ShowPicture picture;
    std::vector<Report> reports;
};

TEST_F(LiveReloadTest, ShaderEditsShowOrReportTheirLineWhileTheOldProgramDraws) {
    StudioSound sound(music::embeddedSong(), platform::openNullSoundDevice);
    StudioController controller(sound, StudioBeatGrid(), sceneSpans(picture.timeline()));
    StudioReloader reloader = makeReloader(sound, controller);
    const fs::path outro = root / "content" / "done" / "outro.fs";
    const std::string original = readFile(outro);

    writeFile(outro, flatColourShader("0.0, 1.0, 0.0"));
    reloader.poll(0);
    ASSERT_FALSE(reports.empty());
    EXPECT_FALSE(reports.back().isError) << reports.back().text;
    EXPECT_EQ(reloader.lastResult(), "done/outro.fs: reloaded");
    auto green = centreAt(kOutroTime);
    EXPECT_GT(green[1], 200);
    EXPECT_LT(green[0], 20);

    writeFile(outro, kBrokenShader);
    reloader.poll(0);
    ASSERT_TRUE(reports.back().isError);
    EXPECT_EQ(reloader.lastResult().rfind(outro.string() + ":7:", 0), 0u) << reloader.lastResult();
    EXPECT_EQ(centreAt(kOutroTime), green);  // the old program keeps drawing

    writeFile(outro, flatColourShader("1.0, 0.0, 0.0"));
    reloader.poll(0);
    EXPECT_FALSE(reports.back().isError) << reports.back().text;
    auto red = centreAt(kOutroTime);
    EXPECT_GT(red[0], 200);
    EXPECT_LT(red[1], 20);

    // Other scenes and files that no pass uses are left alone.
    writeFile(root / "content" / "done" / "corridor.fs", flatColourShader("0.0, 0.0, 1.0"));
    writeFile(root / "content" / "done" / ".outro.fs.swp", "junk");
    reports.clear();
    reloader.poll(0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].text.find("not used by any scene"), std::string::npos);

    // The built-in text again: the show's own picture, as at the start.
    writeFile(outro, original);
    reloader.poll(0);
    EXPECT_FALSE(reports.back().isError);
    auto shown = centreAt(kOutroTime);
    EXPECT_NE(shown, red);
}

TEST_F(LiveReloadTest, PieceEditRebuildsTheProgramsThatIncludeIt) {
    StudioSound sound(music::embeddedSong(), platform::openNullSoundDevice);
    StudioController controller(sound, StudioBeatGrid(), sceneSpans(picture.timeline()));
    StudioReloader reloader = makeReloader(sound, controller);
    const std::vector<uint8_t> shown = frameAt(kOutroTime);
    const fs::path noise = root / "content" / "pieces" / "noise.glsl";
    const std::string original = readFile(noise);

    // Every hash 0: the noise is flat, and the star's bars (outro.fs) lose their ragged edges.
    std::string flat = original;
    ASSERT_GT(replaceOnce(flat, "43758.5453123", "0.0"), 0);
    writeFile(noise, flat);
    reloader.poll(0);
    ASSERT_FALSE(reports.empty());
    EXPECT_FALSE(reports.back().isError) << reports.back().text;
    EXPECT_EQ(reloader.lastResult(), "pieces/noise.glsl: reloaded");
    const std::vector<uint8_t> flatShown = frameAt(kOutroTime);
    EXPECT_NE(flatShown, shown);

    // A broken piece is reported at its own file and line, not the program's.
    std::string broken = original;
    const int cornerLine =
        replaceOnce(broken, "vec2 i = floor(p);", "vec2 i = floor(undeclaredCorner);");
    ASSERT_GT(cornerLine, 0);
    writeFile(noise, broken);
    reloader.poll(0);
    ASSERT_TRUE(reports.back().isError);
    EXPECT_EQ(
        reloader.lastResult().rfind(noise.string() + ":" + std::to_string(cornerLine) + ":", 0), 0u)
        << reloader.lastResult();
    EXPECT_EQ(frameAt(kOutroTime), flatShown);  // the old programs keep drawing

    writeFile(noise, original);
    reloader.poll(0);
    EXPECT_FALSE(reports.back().isError) << reports.back().text;
    EXPECT_EQ(frameAt(kOutroTime), shown);
}

TEST_F(LiveReloadTest, SongEditRestartsTheMusicAtTheShowTimeAndABrokenOneKeepsTheOld) {
    StudioSound sound(music::embeddedSong(), platform::openNullSoundDevice);
    StudioController controller(sound, beatGridFromSong(sound.song(), 179 * kSecond),
                                sceneSpans(picture.timeline()));
    StudioReloader reloader = makeReloader(sound, controller);
    controller.begin(60 * kSecond, platform::steadyNanoseconds());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    const fs::path song = root / "song" / "show.song";
    std::string text = readFile(song);
    const std::string from = "decay 44 brightness 58";
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos);
    text.replace(at, from.size(), "decay 70 brightness 58");
    writeFile(song, text);

    const int64_t now = platform::steadyNanoseconds();
    reloader.poll(now);
    const int64_t polled = platform::steadyNanoseconds();
    ASSERT_FALSE(reports.empty());
    EXPECT_FALSE(reports.back().isError) << reports.back().text;
    EXPECT_EQ(reloader.lastResult(), "show.song: reloaded");
    const std::span<const uint8_t> embedded = music::embeddedSong();
    EXPECT_NE(std::vector<uint8_t>(sound.song().begin(), sound.song().end()),
              std::vector<uint8_t>(embedded.begin(), embedded.end()));
    ASSERT_NE(sound.soundtrack(), nullptr);
    // The playing soundtrack reads the new image.
    const uint8_t* globals = sound.soundtrack()->player().layout().globals;
    EXPECT_GE(globals, sound.song().data());
    EXPECT_LT(globals, sound.song().data() + sound.song().size());
    // Music time = steady time - its start time. The music restarts where the
    // show was once the song had compiled, and the show runs on while the
    // soundtrack prepares: the music trails the show by no more than the poll
    // took, however long a busy machine makes that.
    const int64_t after = platform::steadyNanoseconds();
    const int64_t lag = controller.showTime(after) - (after - sound.soundtrack()->startTime());
    EXPECT_GE(lag, -kMillisecond);
    EXPECT_LE(lag, polled - now + kMillisecond);
    EXPECT_GT(controller.showTime(now), 60 * kSecond);
    EXPECT_EQ(sound.soundtrack()->player().state(), music::PlayerState::Playing);

    // A broken line: reported with it, and the new song keeps playing.
    const std::vector<uint8_t> playing(sound.song().begin(), sound.song().end());
    const music::Soundtrack* current = sound.soundtrack();
    writeFile(song, text + "channel 99 nothing\n");
    reloader.poll(platform::steadyNanoseconds());
    ASSERT_TRUE(reports.back().isError);
    EXPECT_EQ(reloader.lastResult().rfind(song.string() + ":", 0), 0u) << reloader.lastResult();
    EXPECT_EQ(std::vector<uint8_t>(sound.song().begin(), sound.song().end()), playing);
    EXPECT_EQ(sound.soundtrack(), current);

    // A source that compiles to an image the player would refuse is the same:
    // an error with its line, and the playing song goes on.
    std::string refused = text;
    const int lastTickLine = replaceOnce(refused, "last-tick 77412", "last-tick 200000000");
    ASSERT_GT(lastTickLine, 0);
    writeFile(song, refused);
    reloader.poll(platform::steadyNanoseconds());
    ASSERT_TRUE(reports.back().isError);
    EXPECT_EQ(
        reloader.lastResult().rfind(song.string() + ":" + std::to_string(lastTickLine) + ":", 0),
        0u)
        << reloader.lastResult();
    EXPECT_EQ(reloader.lastResult().find("reloaded"), std::string::npos);
    EXPECT_EQ(std::vector<uint8_t>(sound.song().begin(), sound.song().end()), playing);
    EXPECT_EQ(sound.soundtrack(), current);
    EXPECT_EQ(sound.soundtrack()->player().state(), music::PlayerState::Playing);
    EXPECT_TRUE(sound.soundtrack()->player().valid());
}

}  // namespace
}  // namespace studio
