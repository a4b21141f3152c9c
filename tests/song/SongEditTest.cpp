// The song-text writer gives text that compiles back to the same bytes: fresh
// from an image, or the source with just the changed values rewritten.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "song/ParameterTable.h"
#include "song/SongCompile.h"
#include "song/SongEdit.h"
#include "song/SongParser.h"
#include "synth/Patch.h"

namespace song {
namespace {

// A fixture that uses every effect, shared by the edit and round-trip tests.
const std::string kDenseSong =
    std::string(TARSK_SOURCE_DIR) + "/tests/music/fixtures/dense-every-effect.song";

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// EXPECT rather than ASSERT, so a failed compile is reported and the test goes on with whatever
// image compileSong left.
std::vector<uint8_t> compiled(const std::string& text) {
    SongSource song;
    std::vector<uint8_t> image;
    std::string error;
    EXPECT_TRUE(compileSong(text, "test.song", song, image, error)) << error;
    return image;
}

// The byte of patch `program` in an image, found through its patch map.
uint8_t& patchByte(std::vector<uint8_t>& image, int program, int byte) {
    SongLayout layout;
    SongParseError error;
    EXPECT_TRUE(parseSongImage(image, layout, error)) << error.message;
    const synth::Patch patch = synth::PatchMap{layout.patchMap, layout.patchMapSize}.patch(program);
    return image[patch.bytes - image.data() + byte];
}

TEST(SongEditTest, FreshTextOfAnImageCompilesToTheSameBytes) {
    std::vector<uint8_t> image = compiled(readText(kDenseSong));
    // Bytes the source never names: a modulation source past the names, a
    // destination past the patch.
    patchByte(image, 0, synth::kPatchModEntries) = 40;
    patchByte(image, 0, synth::kPatchModEntries + 2) = 120;
    std::string text;
    std::string error;
    ASSERT_TRUE(songTextFromImage(image, text, error)) << error;
    // The rebuilt text must compile to the whole image byte for byte.
    EXPECT_EQ(compiled(text), image);
}

TEST(SongEditTest, EditedSourceKeepsEverythingButTheChangedTokens) {
    const std::string source = readText(kDenseSong);
    std::vector<uint8_t> image = compiled(source);
    patchByte(image, 0, synth::kVoiceFilters + 1) = 44;    // filter1 cutoff 70 -> 44
    patchByte(image, 1, synth::kVoiceTranspose) = 64 - 5;  // transpose -12 -> -5
    patchByte(image, 2, synth::kPatchChannelParams + synth::kChannelReverbSend) = 3;  // reverb 80
    std::string edited;
    std::string error;
    ASSERT_TRUE(editSongSource(source, "dense.song", image, edited, error)) << error;
    EXPECT_EQ(compiled(edited), image);
    std::istringstream a(source);
    std::istringstream b(edited);
    std::vector<std::string> changed;
    std::string x;
    std::string y;
    // Lines are compared in pairs and the loop stops at the end of the shorter text. Only in-place
    // rewrites are counted, which fits an edit that keeps the line count.
    while (std::getline(a, x) && std::getline(b, y)) {
        if (x != y) changed.push_back(y);
    }
    // Exactly the three lines holding the three changed values may differ.
    ASSERT_EQ(changed.size(), 3u) << edited;
    EXPECT_EQ(changed[0], "    filter1    mode lowpass cutoff 44 resonance 80");
    EXPECT_NE(changed[1].find("transpose -5 "), std::string::npos) << changed[1];
    EXPECT_NE(changed[2].find("reverb 3 "), std::string::npos) << changed[2];
}

TEST(SongEditTest, EditedSourceAddsDefaultedValuesAndModulationLines) {
    const std::string source =
        "# a comment that stays\n"
        "globals\n"
        "    reverb decay 10   # so does this\n"
        "\n"
        "patch lead program 0\n"
        "    osc1 mode pulse\n"
        "    mod lfo1 filter1.cutoff +40\n"
        "    mod env1 osc1.fine -3\n";
    const std::string shorter =
        "# a comment that stays\n"
        "globals\n"
        "    reverb decay 10   # so does this\n"
        "\n"
        "patch lead program 0\n"
        "    osc1 mode pulse\n"
        "    mod lfo1 filter1.cutoff +40\n"
        "    filter2 resonance 9\n"
        "    chorus mix 3\n";
    // Values the text left to defaults, and one modulation line fewer.
    const std::vector<uint8_t> target = compiled(shorter);
    std::string edited;
    std::string error;
    ASSERT_TRUE(editSongSource(source, "lead.song", target, edited, error)) << error;
    EXPECT_EQ(compiled(edited), target);
    // The leading comment stays first, and the inline comment on the reverb line survives too.
    EXPECT_EQ(edited.find("# a comment that stays\n"), 0u);
    EXPECT_NE(edited.find("    reverb decay 10   # so does this\n"), std::string::npos);
    EXPECT_EQ(edited.find("env1 osc1.fine"), std::string::npos) << edited;
    // And back: the removed line returns.
    std::string again;
    // Editing back toward the original image must restore the removed mod line. This shows the
    // editor can add mod lines as well as drop them.
    ASSERT_TRUE(editSongSource(edited, "lead.song", compiled(source), again, error)) << error;
    EXPECT_EQ(compiled(again), compiled(source));
    EXPECT_NE(again.find("mod env1 osc1.fine -3"), std::string::npos) << again;
}

// An image holding a program that the source has no patch for is refused, and the error mentions
// programs.
TEST(SongEditTest, OtherProgramsAreRefused) {
    const std::string source = "patch a program 0\n";
    const std::vector<uint8_t> two = compiled("patch a program 0\npatch b program 1\n");
    std::string edited;
    std::string error;
    EXPECT_FALSE(editSongSource(source, "a.song", two, edited, error));
    EXPECT_NE(error.find("programs"), std::string::npos) << error;
}

}  // namespace
}  // namespace song
