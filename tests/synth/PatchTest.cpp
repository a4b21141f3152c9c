// Patch map lookup: each program's patch, and where the table ends.
#include <gtest/gtest.h>

#include "synth/Patch.h"
#include "tests/synth/EngineHarness.h"

namespace synth::test {
namespace {

// ---------------------------------------------------------------- patch map

TEST(PatchMapTest, FindsEachProgramsPatch) {
    TestPatch first;
    first.volume = 11;
    TestPatch second;
    second.volume = 22;
    second.mods = {{kModSourceVelocity, 80, kVoicePanning}};
    const std::vector<uint8_t> bytes = buildPatchMap({first, second});
    const PatchMap map{bytes.data(), static_cast<uint32_t>(bytes.size())};

    EXPECT_EQ(map.patch(0).channelParam(kChannelVolume), 11);
    EXPECT_EQ(map.patch(1).channelParam(kChannelVolume), 22);
    EXPECT_EQ(map.patch(1).modCount(), 1);
    EXPECT_EQ(map.patch(1).modEntry(0).amount, 80);
}

TEST(PatchMapTest, ProgramWithoutWholePatchInsideTheMapIsEmpty) {
    TestPatch withMods;
    withMods.mods = {{kModSourceVelocity, 80, kVoicePanning}, {kModSourceNote, 70, 3}};
    const std::vector<uint8_t> bytes = buildPatchMap({TestPatch{}, withMods});
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    const uint32_t lastModEnd = size;
    const uint32_t secondHeaderEnd = size - 2 * kModEntrySize;

    struct Case {
        const char* what;
        int32_t program;
        uint32_t mapSize;
        bool valid;
    };
    const Case cases[] = {
        {"whole map", 1, size, true},
        {"negative program", -1, size, false},
        {"beyond the offset table", 127, size, false},
        {"offset table entry cut off", 1, 6, false},
        {"header cut off", 1, secondHeaderEnd - 1, false},
        {"last modulation entry cut off", 1, lastModEnd - 1, false},
        {"empty map", 0, 0, false},
    };
    for (const Case& c : cases) {
        const PatchMap map{bytes.data(), c.mapSize};
        EXPECT_EQ(map.patch(c.program).valid(), c.valid) << c.what;
    }
    EXPECT_FALSE((PatchMap{nullptr, 100}.patch(0).valid()));
}

TEST(PatchMapTest, OffsetPastTheMapIsEmpty) {
    std::vector<uint8_t> bytes = buildPatchMap({TestPatch{}});
    bytes[0] = 0xF0;
    bytes[3] = 0xFF;  // offset near 2^32: must not wrap into the map
    const PatchMap map{bytes.data(), static_cast<uint32_t>(bytes.size())};
    EXPECT_FALSE(map.patch(0).valid());
}

// The table ends where the first patch begins: the programs after it read
// as no patch, though the patch bytes there would read as offsets into the
// map (a bank of five, as the show's, asked for a General MIDI program).
TEST(PatchMapTest, TheTableEndsWhereTheFirstPatchBegins) {
    std::vector<TestPatch> five(5);
    for (size_t i = 0; i < five.size(); ++i) five[i].volume = static_cast<uint8_t>(10 + i);
    std::vector<uint8_t> bytes = buildPatchMap(five);
    // Patch bytes that, read as offsets, point at whole patches inside the map.
    const uint32_t inside = 4 * 5;
    for (size_t at = inside; at + 4 <= bytes.size(); at += 4) {
        if (at >= inside + 2 * kPatchModEntries) break;
        bytes[at] = static_cast<uint8_t>(inside);
        bytes[at + 1] = bytes[at + 2] = bytes[at + 3] = 0;
    }
    const PatchMap map{bytes.data(), static_cast<uint32_t>(bytes.size())};
    EXPECT_EQ(map.programCount(), 5u);
    for (int32_t program = 0; program < 5; ++program) EXPECT_TRUE(map.patch(program).valid());
    for (int32_t program = 5; program < kMaxPrograms; ++program) {
        EXPECT_FALSE(map.patch(program).valid()) << program;
    }

    struct Case {
        const char* what;
        std::vector<uint32_t> offsets;  // the table's first entries
        uint32_t programs;
    };
    const Case cases[] = {
        {"a patch right after one entry", {4}, 1},
        {"the second offset lower than the first", {40, 12, 8}, 2},
        {"an offset into the table ends it before that entry", {16, 4}, 1},
        {"offset 0 leaves no table", {0}, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> table(200, 0);
        for (size_t i = 0; i < c.offsets.size(); ++i) {
            for (int k = 0; k < 4; ++k)
                table[4 * i + k] = static_cast<uint8_t>(c.offsets[i] >> (8 * k));
        }
        const PatchMap m{table.data(), static_cast<uint32_t>(table.size())};
        EXPECT_EQ(m.programCount(), c.programs) << c.what;
        for (int32_t program = 0; program < kMaxPrograms; ++program) {
            if (program >= static_cast<int32_t>(c.programs)) {
                EXPECT_FALSE(m.patch(program).valid()) << c.what << ", program " << program;
            }
        }
    }
}

}  // namespace
}  // namespace synth::test
