// Song images that once reached past what they hold: a speech text ending in
// digits, and patch or global parameter bytes above 127.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "music/SongPlayer.h"
#include "song/SongImage.h"
#include "tests/song/SongBuilder.h"

namespace music {
namespace {

using song::test::SongBuilder;

constexpr uint32_t kRate = 44100;
constexpr uint32_t kPatchTable = 4 * 2;  // silentPatchMap(2): two offsets, then the patches
constexpr uint32_t kPatchSize = 90;
constexpr uint32_t kCompressorLookAhead = 59 + 23;  // channel parameter 23
constexpr uint32_t kPolyphony = 88;
constexpr uint32_t kGlobalCompressorLookAhead = 16;
constexpr uint32_t kGlobalLowCut = 11;

TEST(SongImageFaults, SpeechTextEndingInDigitsIsNotReadPastItsEnd) {
    // The song's only text ends the image: a reader stepping past its zero
    // reads past the image's heap block (AddressSanitizer reports it), about
    // 160 control frames into the song.
    SongBuilder song;
    song.lastTick = 8192;
    song.channels[0].notes = {{0, 60, 100}, {4096, 60, 0}};
    song.speech = song::test::speechBlock({"ah9"});
    // In a heap block of exactly its size (a vector may hold spare room).
    const std::vector<uint8_t> bytes = song.bytes();
    auto image = std::make_unique<uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), image.get());
    const char* text = reinterpret_cast<const char*>(image.get() + bytes.size() - 4);
    ASSERT_STREQ(text, "ah9");

    auto player = std::make_unique<SongPlayer>();
    ASSERT_TRUE(player->open(std::span<const uint8_t>(image.get(), bytes.size()), kRate))
        << player->parseError();
    player->play(0);
    std::vector<float> buffer(2 * 1024);
    for (int i = 0; i < 60; ++i) player->render(buffer.data(), 1024);  // 1.4 s
    const synth::SpeechVoice& speech = player->engine().speech;
    EXPECT_GE(speech.textPosition, text);
    EXPECT_LE(speech.textPosition, text + 3);
}

TEST(SongImageFaults, PatchAndGlobalBytesAbove127AreRefused) {
    struct Case {
        const char* name;
        bool global;  // a globals byte, else a byte of the patch of program `program`
        uint32_t program;
        uint32_t byte;
        uint8_t value;
        bool selectProgram1;  // a program event on channel 0 selects program 1
        bool parses;
        const char* says;
    };
    const Case cases[] = {
        {"look-ahead 130", false, 0, kCompressorLookAhead, 130, false, false, "program 0"},
        {"voice byte 255", false, 0, 3, 255, false, false, "byte 3"},
        {"byte 127", false, 0, kCompressorLookAhead, 127, false, true, ""},
        {"polyphony is no parameter", false, 0, kPolyphony, 200, false, true, ""},
        {"patch never selected", false, 1, 5, 200, false, true, ""},
        {"patch selected", false, 1, 5, 200, true, false, "program 1"},
        {"global look-ahead 130", true, 0, kGlobalCompressorLookAhead, 130, false, false,
         "byte 16"},
        {"global low cut 128", true, 0, kGlobalLowCut, 128, false, false, "byte 11"},
        {"globals byte the synth never reads", true, 0, 22, 255, false, true, ""},
    };
    for (const Case& c : cases) {
        SongBuilder song;
        song.channels[0].notes = {{0, 60, 100}, {128, 60, 0}};
        if (c.selectProgram1) song.channels[0].programs = {{1, 1, 0}};
        if (c.global) {
            song.globals[c.byte] = c.value;
        } else {
            song.patchMap[kPatchTable + kPatchSize * c.program + c.byte] = c.value;
        }
        song::SongLayout layout;
        song::SongParseError error;
        EXPECT_EQ(song::parseSongImage(song.bytes(), layout, error), c.parses)
            << c.name << ": " << error.message;
        if (!c.parses) {
            const std::string message = error.message;
            EXPECT_NE(message.find(c.says), std::string::npos) << c.name << ": " << message;
            EXPECT_NE(message.find("0 to 127"), std::string::npos) << c.name << ": " << message;
        }
    }
}

}  // namespace
}  // namespace music
