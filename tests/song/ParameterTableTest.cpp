// The key table names every parameter byte once, and it is the whole truth
// about a byte the source leaves out: a song without a key compiles to the
// table's default for it, in a patch and in the globals alike.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "song/ParameterTable.h"
#include "song/SongCompile.h"
#include "song/SongImage.h"
#include "song/SongParser.h"
#include "synth/Patch.h"

namespace song {
namespace {

TEST(ParameterTableTest, EveryPatchAndGlobalByteHasExactlyOneParameter) {
    std::set<int> patchBytes;
    std::set<int> globalBytes;
    std::set<std::string> names;
    for (const Parameter& p : parameterTable()) {
        EXPECT_TRUE(names.insert(p.name).second) << p.name;
        EXPECT_LE(p.minimum, p.defaultValue) << p.name;
        EXPECT_LE(p.defaultValue, p.maximum) << p.name;
        if (p.block == ParameterBlock::Patch) {
            EXPECT_TRUE(patchBytes.insert(p.offset).second) << p.name;
        } else if (p.block == ParameterBlock::Globals) {
            EXPECT_TRUE(globalBytes.insert(p.offset).second) << p.name;
        }
    }
    // Voice and channel bytes, polyphony and the slot count.
    EXPECT_EQ(patchBytes.size(), static_cast<size_t>(synth::kPatchModEntries));
    EXPECT_EQ(*patchBytes.rbegin(), synth::kPatchModEntries - 1);
    EXPECT_EQ(globalBytes.size(), static_cast<size_t>(synth::kGlobalParamCount));
    EXPECT_EQ(modDestinations().size(), static_cast<size_t>(synth::kModDestEnd));
}

TEST(ParameterTableTest, ModulationSourceAndDestinationTakeNamesOrBytes) {
    const std::string head = "patch a program 0\n    mod ";
    const struct {
        std::string line;
        bool ok;
    } cases[] = {{"lfo1 filter1.cutoff +40", true},
                 {"10 21 +40", true},
                 {"15 99 64", true},
                 {"lfo9 filter1.cutoff +40", false},
                 {"lfo1 filter9.cutoff +40", false},
                 {"+3 21 64", false},
                 {"200 21 64", false}};
    for (const auto& c : cases) {
        SongSource song;
        std::string error;
        EXPECT_EQ(parseSongSource(head + c.line + "\n", "t.song", song, error), c.ok) << c.line;
    }
    SongSource a;
    SongSource b;
    std::string error;
    ASSERT_TRUE(parseSongSource(head + "lfo1 filter1.cutoff +40\n", "t", a, error));
    ASSERT_TRUE(parseSongSource(head + "10 21 104\n", "t", b, error));
    EXPECT_EQ(a.patches[0].mods[0].source, b.patches[0].mods[0].source);
    EXPECT_EQ(a.patches[0].mods[0].destination, b.patches[0].mods[0].destination);
    EXPECT_EQ(a.patches[0].mods[0].amount, b.patches[0].mods[0].amount);
}

TEST(ParameterTableTest, EveryKeyTheSourceLeavesOutTakesTheTablesDefault) {
    // With no globals block at all, and with one that names a single key.
    for (const std::string globals : {"", "globals\n    reverb decay 44\n"}) {
        SongSource song;
        std::string error;
        ASSERT_TRUE(parseSongSource(globals + "patch a program 0\n", "t.song", song, error))
            << error;
        ASSERT_EQ(song.patches.size(), 1u);
        for (const Parameter& p : parameterTable()) {
            if (p.block == ParameterBlock::Globals) {
                const int expected =
                    globals.empty() || p.name != "globals.reverb.decay" ? p.defaultValue : 44;
                EXPECT_EQ(song.globals[p.offset], expected) << p.name;
            } else if (p.block == ParameterBlock::Patch && p.offset < synth::kPatchMaxPolyphony) {
                EXPECT_EQ(song.patches[0].params[p.offset], p.defaultValue) << p.name;
            } else if (p.name == "polyphony") {
                EXPECT_EQ(song.patches[0].polyphony, p.defaultValue);
            }
        }
    }
}

TEST(ParameterTableTest, ASongWithoutGlobalsIsNotCutToSilence) {
    // The high cut's default lets everything through; a left-out key used to
    // compile to 0, which cut the whole mix.
    SongSource song;
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(compileSong("patch a program 0\n", "t.song", song, image, error)) << error;
    SongLayout layout;
    SongParseError parseError;
    ASSERT_TRUE(parseSongImage(image, layout, parseError)) << parseError.message;
    ASSERT_GE(layout.globalsSize, static_cast<uint32_t>(synth::kGlobalParamCount));
    EXPECT_EQ(layout.globals[synth::kGlobalHighCut], kParameterMaxByte);
    EXPECT_EQ(layout.globals[synth::kGlobalDelay], kParameterCentre);  // the echo's mix
}

}  // namespace
}  // namespace song
