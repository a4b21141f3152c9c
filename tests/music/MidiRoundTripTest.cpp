// A song out to a MIDI file and back into song source, with its own song as
// the patches, compiles to the very image it came from: the show's song
// (whose recording keeps its pinned digest) and the dense fixture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "music/EmbeddedSong.h"
#include "music/WavExport.h"
#include "song/MidiExport.h"
#include "song/MidiFile.h"
#include "song/MidiImport.h"
#include "song/SongEvents.h"
#include "song/SongImage.h"
#include "song/SongParser.h"
#include "song/SongText.h"
#include "song/SongWriter.h"
#include "tests/support/Sha256.h"

namespace song {
namespace {

namespace fs = std::filesystem;

// sha256sum of `tarsk-capture --wav`, the show's recording.
constexpr const char* kEmbeddedSongWavSha256 =
    "c542a4f90da66d914c1b0840c61a7ad0ee0a7347a700be2d65289e5c944b3542";

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<uint8_t> compile(const std::string& text, const std::string& name) {
    SongSource song;
    std::string error;
    std::vector<uint8_t> image;
    EXPECT_TRUE(parseSongSource(text, name, song, error)) << error;
    EXPECT_TRUE(writeSongImage(song, image, error)) << error;
    return image;
}

// source -> MIDI bytes -> song text with source as the patches.
std::string roundTrip(const std::string& source, const std::string& name) {
    SongSource song;
    std::string error;
    std::vector<uint8_t> image;
    EXPECT_TRUE(parseSongSource(source, name, song, error)) << error;
    EXPECT_TRUE(writeSongImage(song, image, error)) << error;
    song::MidiFile midi;
    EXPECT_TRUE(songToMidi(song, name, midi, error)) << error;
    const std::vector<uint8_t> bytes = song::writeMidiFile(midi);

    song::MidiFile back;
    EXPECT_TRUE(song::readMidiFile(bytes, back, error)) << error;
    SongSource patches;
    EXPECT_TRUE(parseSongSource(source, name, patches, error)) << error;
    MidiImport imported = importMidi(back, patches.ticksPerBeat);
    EXPECT_EQ(imported.movedEvents, 0u);
    EXPECT_TRUE(imported.skipped.empty());
    imported.song.lastTick = patches.lastTick;
    SongTextInput input;
    input.events = &imported.song;
    input.patches = &patches;
    input.patchesText = source;
    std::string warning;
    const std::string text = songText(input, warning);
    EXPECT_EQ(warning, "");
    return text;
}

std::string wavSha256(std::span<const uint8_t> image) {
    const fs::path path =
        fs::temp_directory_path() /
        ("tarsk-midi-round-trip-" +
         std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".wav");
    music::WavExportOptions options;
    options.song = image;
    const music::WavExportResult result = music::exportSongToWav(path.string(), options);
    EXPECT_TRUE(result.ok) << result.error;
    const std::string bytes = readText(path.string());
    fs::remove(path);
    test::Sha256 sha;
    sha.add(bytes.data(), bytes.size());
    return sha.hex();
}

TEST(MidiRoundTrip, ShowSongComesBackAsTheEmbeddedImage) {
    const std::string source = readText(TARSK_SOURCE_DIR "/music/song/show.song");
    const std::string text = roundTrip(source, "show");
    const std::vector<uint8_t> image = compile(text, "show-from-midi.song");
    const std::span<const uint8_t> embedded = music::embeddedSong();
    ASSERT_EQ(image, std::vector<uint8_t>(embedded.begin(), embedded.end())) << text;
    EXPECT_EQ(wavSha256(image), kEmbeddedSongWavSha256);
    // Readable: the arpeggio's runs are single lines.
    EXPECT_NE(text.find("from 41.1 until 67.1 every 1 beat note 60 for 1 beat"), std::string::npos);
}

TEST(MidiRoundTrip, DenseFixtureComesBackAsItsImage) {
    const std::string source =
        readText(TARSK_SOURCE_DIR "/tests/music/fixtures/dense-every-effect.song");
    const std::vector<uint8_t> original = compile(source, "dense");
    const std::vector<uint8_t> image = compile(roundTrip(source, "dense"), "dense-from-midi");
    ASSERT_EQ(image, original);
}

// The dense fixture as a take: with the exact clock the player is where a
// host puts each event on the song's own records, so the export's tempo map
// is those records, with no corrections (the show's clock needs them); the
// file comes back as the same image, clock included.
TEST(MidiRoundTrip, ASongWithTheExactClockExportsItsOwnTempos) {
    const std::string plain =
        readText(TARSK_SOURCE_DIR "/tests/music/fixtures/dense-every-effect.song");
    std::string exact = plain;
    const std::string lastTick = "    last-tick 6144\n";
    ASSERT_NE(exact.find(lastTick), std::string::npos);
    exact.insert(exact.find(lastTick) + lastTick.size(), "    clock exact\n");

    struct Case {
        const std::string* source;
        bool exactClock;
    };
    for (const Case& c : {Case{&plain, false}, Case{&exact, true}}) {
        SCOPED_TRACE(c.exactClock ? "exact clock" : "the show's clock");
        const std::vector<uint8_t> original = compile(*c.source, "dense");
        SongLayout layout;
        SongParseError parseError;
        ASSERT_TRUE(parseSongImage(original, layout, parseError)) << parseError.message;
        EXPECT_EQ(layout.exactClock, c.exactClock);

        SongSource song;
        std::string error;
        ASSERT_TRUE(parseSongSource(*c.source, "dense", song, error)) << error;
        song::MidiFile midi;
        ASSERT_TRUE(songToMidi(song, "dense", midi, error)) << error;
        std::vector<std::pair<uint32_t, uint32_t>> tempos;
        for (const MidiEvent& e : midi.tracks[0].events) {
            if (e.data1 == kMetaTempo) tempos.emplace_back(e.tick, midiTempoValue(e));
        }
        const std::vector<std::pair<uint32_t, uint32_t>> records = {{0, 500000}};
        EXPECT_EQ(tempos == records, c.exactClock) << tempos.size() << " tempo events";

        const std::string text = roundTrip(*c.source, "dense");
        EXPECT_EQ(text.find("clock exact") != std::string::npos, c.exactClock);
        EXPECT_EQ(compile(text, "dense-from-midi"), original);
    }
}

// The export ends its tempo track at the song's last tick, so an import at
// the file's own division, with nothing set by hand, gives the show back.
TEST(MidiRoundTrip, TheShowsMidiImportsAtItsOwnDivisionAndLength) {
    const std::string source = readText(TARSK_SOURCE_DIR "/music/song/show.song");
    SongSource song;
    std::string error;
    ASSERT_TRUE(parseSongSource(source, "show", song, error)) << error;
    song::MidiFile midi;
    ASSERT_TRUE(songToMidi(song, "show", midi, error)) << error;
    song::MidiFile back;
    ASSERT_TRUE(song::readMidiFile(song::writeMidiFile(midi), back, error)) << error;
    std::vector<uint8_t> image;
    MidiImport imported;
    ASSERT_TRUE(midiSongImage(back, music::embeddedSong(), image, imported, error)) << error;
    EXPECT_TRUE(imported.skipped.empty());
    EXPECT_TRUE(imported.changed.empty());
    const std::span<const uint8_t> embedded = music::embeddedSong();
    EXPECT_EQ(image, std::vector<uint8_t>(embedded.begin(), embedded.end()));
}

// The image's events read back as the song had them, so an image exports
// like its source.
TEST(MidiRoundTrip, AnImageExportsLikeItsSource) {
    const std::string source = readText(TARSK_SOURCE_DIR "/music/song/show.song");
    SongSource fromSource;
    SongSource fromImage;
    std::string error;
    std::vector<uint8_t> image;
    ASSERT_TRUE(parseSongSource(source, "show", fromSource, error)) << error;
    ASSERT_TRUE(writeSongImage(fromSource, image, error)) << error;
    ASSERT_TRUE(readSongEvents(image, fromImage, error)) << error;
    for (ChannelSource& channel : fromSource.channels) channel.name.clear();
    song::MidiFile a;
    song::MidiFile b;
    ASSERT_TRUE(songToMidi(fromSource, "show", a, error)) << error;
    ASSERT_TRUE(songToMidi(fromImage, "show", b, error)) << error;
    EXPECT_EQ(song::writeMidiFile(a), song::writeMidiFile(b));
}

// A take played with the show's bank sounds like the show as far as it goes.
TEST(MidiRoundTrip, MidiWithABankPlaysTheSongsEvents) {
    const std::string source = readText(TARSK_SOURCE_DIR "/music/song/show.song");
    SongSource song;
    std::string error;
    std::vector<uint8_t> original;
    ASSERT_TRUE(parseSongSource(source, "show", song, error)) << error;
    ASSERT_TRUE(writeSongImage(song, original, error)) << error;
    song::MidiFile midi;
    ASSERT_TRUE(songToMidi(song, "show", midi, error)) << error;
    std::vector<uint8_t> image;
    MidiImport imported;
    ASSERT_TRUE(midiSongImage(midi, music::embeddedSong(), image, imported, error)) << error;
    // Only the last tick differs: the take ends at its last event.
    ASSERT_EQ(image.size(), original.size());
    EXPECT_TRUE(std::equal(image.begin() + 8, image.end(), original.begin() + 8));
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 4, original.begin()));
}

}  // namespace
}  // namespace song
