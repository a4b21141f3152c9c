/*
 * Checks the WAV export. exportSongToWav must write a 44-byte header and then the same 16-bit
 * stereo samples that a SongPlayer renders and convertToPcm16 converts, while reporting progress
 * and filling a WavExportResult. Each test works in a fresh folder under the temp directory and
 * checks more than the bytes: a failure must leave that folder empty, or an earlier file
 * untouched, so no partial file can remain. The length tests cover songLengthFrames, and also
 * writeWavFile's refusal of frame counts too big for a WAV.
 */
#include "music/WavExport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <vector>

#include "music/EmbeddedSong.h"
#include "music/PcmConversion.h"
#include "music/SongPlayer.h"
#include "tests/song/SongBuilder.h"

namespace music {
namespace {

namespace fs = std::filesystem;

class WavExportFixture : public ::testing::Test {
  protected:
    fs::path folder;

    void SetUp() override {
        // The random seed and the test name keep the folders of repeated runs apart; remove_all
        // first clears a folder left behind by a crashed run.
        folder = fs::temp_directory_path() /
                 ("tarsk-wav-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                  "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Reads the whole file; a file that is missing gives an empty vector.
    static std::vector<uint8_t> readFile(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // Little-endian reads, as RIFF header fields are stored.
    static uint32_t le32(const uint8_t* p) {
        return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    }
    static uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
};

TEST_F(WavExportFixture, WritesTheSongAsTheSoundStreamWouldPlayIt) {
    const fs::path path = folder / "song.wav";
    uint64_t lastDone = 0;
    uint64_t lastTotal = 0;
    WavExportOptions options;
    // 1.5 s at 44100 Hz is 66150 frames, as checked below.
    options.seconds = 1.5;
    // Progress must grow on every call, and at the end both done and total equal the frame count.
    options.progress = [&](uint64_t done, uint64_t total) {
        EXPECT_GT(done, lastDone);
        lastDone = done;
        lastTotal = total;
    };
    const WavExportResult result = exportSongToWav(path.string(), options);
    ASSERT_TRUE(result.ok) << result.error;
    const uint64_t frames = 66150;
    EXPECT_EQ(result.frames, frames);
    EXPECT_EQ(lastDone, frames);
    EXPECT_EQ(lastTotal, frames);
    // No song.wav.partial may remain once the export succeeds.
    EXPECT_FALSE(fs::exists(folder / "song.wav.partial"));

    const std::vector<uint8_t> file = readFile(path);
    // 44 header bytes plus 4 per frame (two 16-bit channels): 44 + 66150 * 4 = 264644.
    ASSERT_EQ(file.size(), 44 + frames * 4);
    EXPECT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
    // The RIFF size counts everything after its first 8 bytes.
    EXPECT_EQ(le32(&file[4]), file.size() - 8);
    EXPECT_EQ(std::memcmp(&file[8], "WAVEfmt ", 8), 0);
    EXPECT_EQ(le32(&file[16]), 16u);
    EXPECT_EQ(le16(&file[20]), 1);  // PCM
    EXPECT_EQ(le16(&file[22]), 2);
    EXPECT_EQ(le32(&file[24]), 44100u);
    // Byte rate 44100 * 4 = 176400, with a block align of 4 and 16 bits per sample.
    EXPECT_EQ(le32(&file[28]), 176400u);
    EXPECT_EQ(le16(&file[32]), 4);
    EXPECT_EQ(le16(&file[34]), 16);
    EXPECT_EQ(std::memcmp(&file[36], "data", 4), 0);
    EXPECT_EQ(le32(&file[40]), frames * 4);

    // The same samples as the player renders, converted as the stream converts them.
    auto player = std::make_unique<SongPlayer>();
    ASSERT_TRUE(player->open(embeddedSong(), 44100));
    player->play(0);
    std::vector<float> samples(frames * 2);
    player->render(samples.data(), static_cast<uint32_t>(frames));
    std::vector<int16_t> pcm(samples.size());
    convertToPcm16(samples.data(), pcm.data(), pcm.size());
    size_t differing = 0;
    size_t sounding = 0;
    // Every sample must match the converted render, and more than half must be nonzero so that a
    // silent file cannot pass.
    for (size_t i = 0; i < pcm.size(); ++i) {
        const auto written = static_cast<int16_t>(le16(&file[44 + 2 * i]));
        differing += written != pcm[i] ? 1 : 0;
        sounding += written != 0 ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(sounding, pcm.size() / 2);
}

TEST_F(WavExportFixture, WholeSongLengthFollowsTheLastTickPlusTail) {
    song::SongLayout layout;
    song::SongParseError error;
    ASSERT_TRUE(song::parseSongImage(embeddedSong(), layout, error));
    // 77412 ticks of 371519 us / 128 at 44100 Hz: 224.69 s.
    EXPECT_EQ(songLengthFrames(layout, 44100), 9908728u);

    song::test::SongBuilder song;
    song.channels[0].notes = {{0, 60, 100}};
    song.lastTick = 256;
    // At 128 ticks a quarter, the figure used above, 128 ticks at 500000 us and then 128 at 250000
    // us give 0.5 s + 0.25 s, that is 22050 + 11025 frames.
    song.tempo = {{0, 500000, 4, 4, 8}, {128, 250000, 4, 4, 8}};
    const std::vector<uint8_t> image = song.bytes();
    ASSERT_TRUE(song::parseSongImage(image, layout, error));
    EXPECT_EQ(songLengthFrames(layout, 44100), 22050u + 11025u);

    WavExportOptions options;
    options.song = image;
    options.tailSeconds = 0.5;
    const fs::path path = folder / "short.wav";
    const WavExportResult result = exportSongToWav(path.string(), options);
    ASSERT_TRUE(result.ok) << result.error;
    // The export adds the tail to the song's length: 33075 + 0.5 * 44100 = 55125 frames.
    EXPECT_EQ(result.frames, 33075u + 22050u);
    EXPECT_EQ(fs::file_size(path), 44 + result.frames * 4);
}

TEST_F(WavExportFixture, BadSongNamesTheFaultAndWritesNothing) {
    song::test::SongBuilder song;
    song.channels[0].notes = {{0, 60, 100}};
    std::vector<uint8_t> image = song.bytes();
    // Dropping the last 10 bytes makes the parser read past the end.
    image.resize(image.size() - 10);
    WavExportOptions options;
    options.song = image;
    const fs::path path = folder / "bad.wav";
    const WavExportResult result = exportSongToWav(path.string(), options);
    EXPECT_FALSE(result.ok);
    // The message starts with the prefix, names the parse fault and stays on one line.
    EXPECT_EQ(result.error.find("bad song image: "), 0u) << result.error;
    EXPECT_NE(result.error.find("past the end"), std::string::npos) << result.error;
    EXPECT_EQ(result.error.find('\n'), std::string::npos);
    // Nothing is written, not even a partial file.
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(WavExportFixture, UnwritablePathNamesTheFileAndLeavesNoPartialFile) {
    // The parent folder does not exist, so the open fails.
    const fs::path path = folder / "missing-folder" / "song.wav";
    WavExportOptions options;
    options.seconds = 0.1;
    const WavExportResult result = exportSongToWav(path.string(), options);
    EXPECT_FALSE(result.ok);
    // The message carries the path exactly as it was given.
    EXPECT_NE(result.error.find(path.string()), std::string::npos) << result.error;
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(WavExportFixture, LengthsBeyondWhatAWavHoldsAreRefusedBeforeAnythingIsWritten) {
    // As integers these wrap (2^62 frames are 0 bytes) and the export would
    // write until the disk is full; they are refused before any conversion.
    const struct {
        double seconds, tailSeconds;
    } lengths[] = {
        {1e300, 4.0}, {kMaxWavSeconds * 1.0001, 4.0}, {0.0, 1e300}, {0.0, kMaxWavSeconds}};
    for (const auto& length : lengths) {
        WavExportOptions options;
        options.seconds = length.seconds;
        options.tailSeconds = length.tailSeconds;
        // Ends an export that got under way before it fills the disk.
        options.progress = [](uint64_t, uint64_t) {
            throw std::runtime_error("the export began writing");
        };
        WavExportResult result;
        // A throw would mean the progress callback ran, so the export had started writing.
        EXPECT_NO_THROW(result = exportSongToWav((folder / "long.wav").string(), options))
            << length.seconds << " " << length.tailSeconds;
        EXPECT_FALSE(result.ok) << length.seconds << " " << length.tailSeconds;
        EXPECT_NE(result.error.find("a WAV file holds at most"), std::string::npos) << result.error;
        EXPECT_EQ(result.error.find('\n'), std::string::npos);
        EXPECT_TRUE(fs::is_empty(folder));
    }
    // One past the limit, and two counts whose byte sizes wrap in 64 bits (2^62 * 4 and ~0 * 4).
    const uint64_t frameCounts[] = {kMaxWavFrames + 1, uint64_t{1} << 62, ~uint64_t{0}};
    for (const uint64_t frames : frameCounts) {
        // The source throws if it is called, so a refusal must come before any frames are asked
        // for.
        const FrameSource neverCalled = [](float*, uint32_t) {
            throw std::runtime_error("the source was asked for frames");
        };
        WavExportResult result;
        EXPECT_NO_THROW(
            result = writeWavFile((folder / "long.wav").string(), frames, neverCalled, nullptr))
            << frames;
        EXPECT_FALSE(result.ok) << frames;
        EXPECT_TRUE(fs::is_empty(folder)) << frames;
    }
}

TEST_F(WavExportFixture, AFailedExportKeepsAnEarlierFile) {
    const fs::path path = folder / "keep.wav";
    { std::ofstream(path) << "earlier"; }
    WavExportOptions options;
    // A negative length fails, and the 7-byte earlier file must remain as it was.
    options.seconds = -1.0;
    EXPECT_FALSE(exportSongToWav(path.string(), options).ok);
    EXPECT_EQ(fs::file_size(path), 7u);
}

}  // namespace
}  // namespace music
