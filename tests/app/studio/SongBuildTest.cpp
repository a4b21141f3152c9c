// The song source compiled in-process, as the build compiles it.

#include <gtest/gtest.h>

#include <vector>

#include "app/studio/SongBuild.h"
#include "music/EmbeddedSong.h"

namespace studio {
namespace {

// TARSK_SOURCE_DIR is a path macro the build passes in, so the test reads the show's source from
// the tree.
const std::string kShowSong = std::string(TARSK_SOURCE_DIR) + "/music/song/show.song";

// The compiled source must equal the embedded image byte for byte and report no drift.
TEST(SongBuildTest, TheShowsSourceGivesTheEmbeddedImage) {
    const SongBuild build = compileSongFile(kShowSong);
    ASSERT_TRUE(build.ok) << build.error;
    EXPECT_TRUE(build.drift.empty());
    const std::span<const uint8_t> embedded = music::embeddedSong();
    EXPECT_EQ(build.image, std::vector<uint8_t>(embedded.begin(), embedded.end()));
}

TEST(SongBuildTest, ErrorsNameFileAndLine) {
    const SongBuild bad = compileSongText("song\n    ticks-per-beat 128\n    bogus 1\n", "x.song");
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.image.empty());
    EXPECT_EQ(bad.error.rfind("x.song:3:", 0), 0u) << bad.error;

    // An unreadable path fails with a "cannot read" message rather than a parse error.
    const SongBuild missing = compileSongFile("/nonexistent/show.song");
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.error.find("cannot read"), std::string::npos);
}

}  // namespace
}  // namespace studio
