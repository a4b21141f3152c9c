#include "song/WholeFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace song {
namespace {

namespace fs = std::filesystem;

// Bytes that differ from one position to the next, so a chunk read twice,
// skipped or cut short shows.
std::string patternBytes(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
    return bytes;
}

TEST(WholeFileTest, ReadsTheWholeFileUpToItsLimitAndNoFurther) {
    const fs::path path = fs::temp_directory_path() / "tarsk-whole-file-test.bin";
    constexpr size_t kChunk = 64 << 10;  // the reader's chunk, to cross its edges
    struct Row {
        size_t size;
        uint64_t maxBytes;
        FileRead expected;
    };
    const Row rows[] = {
        {0, kNoFileLimit, FileRead::ok},
        {3 * kChunk + 17, kNoFileLimit, FileRead::ok},
        {kChunk, kChunk, FileRead::ok},
        {kChunk + 1, kChunk, FileRead::tooLarge},
        {2 * kChunk, 2 * kChunk - 1, FileRead::tooLarge},
        {100, 100, FileRead::ok},
        {101, 100, FileRead::tooLarge},
        {1, 0, FileRead::tooLarge},
    };
    for (const Row& row : rows) {
        const std::string written = patternBytes(row.size);
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(written.data(), static_cast<std::streamsize>(written.size()));
        }
        std::string read = "left over";
        EXPECT_EQ(readWholeFile(path.string(), read, row.maxBytes), row.expected)
            << row.size << " bytes, limit " << row.maxBytes;
        if (row.expected == FileRead::ok) {
            EXPECT_EQ(read, written) << row.size << " bytes";
        }
    }
    fs::remove(path);
}

// A file whose first bytes are not what the caller reads is not read on:
// the endless /dev/zero stops at once, and a file of the right kind is read
// whole within the limit every tool keeps.
TEST(WholeFileTest, AWrongFirstByteStopsTheReadingAtOnce) {
    std::string bytes;
    EXPECT_EQ(readWholeFile("/dev/zero", bytes, kMaxInputFileBytes, "MThd"), FileRead::ok);
    EXPECT_EQ(bytes, std::string(4, '\0'));
    EXPECT_EQ(readWholeFile("/dev/zero", bytes, kMaxInputFileBytes), FileRead::tooLarge);

    const fs::path path = fs::temp_directory_path() / "tarsk-whole-file-magic.bin";
    const std::string written = "MThd" + patternBytes(3 * 65536);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(written.data(), static_cast<std::streamsize>(written.size()));
    }
    EXPECT_EQ(readWholeFile(path.string(), bytes, kMaxInputFileBytes, "MThd"), FileRead::ok);
    EXPECT_EQ(bytes, written);
    EXPECT_EQ(readWholeFile(path.string(), bytes, 3, "MThd"), FileRead::tooLarge);
    EXPECT_EQ(readWholeFile(path.string(), bytes, kMaxInputFileBytes, "RIFF"), FileRead::ok);
    EXPECT_EQ(bytes, "MThd");
    fs::remove(path);
}

TEST(WholeFileTest, AMissingFileCannotBeRead) {
    std::string bytes;
    EXPECT_EQ(readWholeFile((fs::temp_directory_path() / "tarsk-no-such-file").string(), bytes),
              FileRead::cannotRead);
}

}  // namespace
}  // namespace song
