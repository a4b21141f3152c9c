// The song compiler refuses, with the file and line, every source whose image
// the player would refuse or could not represent, and it always ends: no
// repeat runs away, no time wraps.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "song/SongCompile.h"
#include "song/SongImage.h"

namespace song {
namespace {

// Each field is spliced verbatim into text(), so a case can put any token there, including ones
// the compiler must refuse.
struct Song {
    std::string ticksPerBeat = "128";
    std::string lastTick = "4096";
    std::string tempo = "500000";
    std::string signature = "4/4";
    std::string secondSignature = "4/4";  // from bar 3
    std::string event = "at 1.1 note 60 for 1 beat";

    // The event is on line 9; the song lines are 2..5.
    std::string text() const {
        return "song\n"
               "    ticks-per-beat " +
               ticksPerBeat +
               "\n"
               "    last-tick " +
               lastTick +
               "\n"
               "    at 1.1 tempo " +
               tempo + " signature " + signature +
               " spare 8\n"
               "    at 3.1 tempo 500000 signature " +
               secondSignature +
               " spare 8\n"
               "patch p program 0\n"
               "    polyphony 1\n"
               "channel 0 x\n"
               "    " +
               event + "\n";
    }
};

// The parsed source is discarded. Callers look only at the result, the image and the error.
bool compile(const Song& song, std::vector<uint8_t>& image, std::string& error) {
    SongSource source;
    return compileSong(song.text(), "t.song", source, image, error);
}

// The compiler's output is checked with parseSongImage, so compiler and image parser must agree on
// the default song.
TEST(SongCompile, AGoodSourceGivesAnImageThePlayerTakes) {
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(compile(Song{}, image, error)) << error;
    song::SongLayout layout;
    song::SongParseError refusal;
    EXPECT_TRUE(song::parseSongImage(image, layout, refusal)) << refusal.message;
}

TEST(SongCompile, SourcesThePlayerWouldRefuseOrThatWouldRunAwayFail) {
    struct Case {
        const char* name;
        Song song;
        int line;
        const char* message;
    };
    // Starts from the default song and applies one change, so each case differs from a good source
    // in that field alone.
    auto with = [](auto change) {
        Song song;
        change(song);
        return song;
    };
    const Case cases[] = {
        {"step table too large", with([](Song& s) { s.lastTick = "200000000"; }), 3,
         "step table of 12500001 entries"},
        {"no ticks per beat", with([](Song& s) { s.ticksPerBeat = "0"; }), 2,
         "ticks per beat 0 is outside 1..429496"},
        {"no whole quarter per bar", with([](Song& s) { s.signature = "1/8"; }), 4,
         "signature 1/8 has no whole quarter note per bar"},
        {"denominator 0", with([](Song& s) { s.signature = "4/0"; }), 4,
         "denominator 0 is outside 1..255"},
        {"tempo 0", with([](Song& s) { s.tempo = "0"; }), 4, "microseconds per beat 0 is outside"},
        {"beats too slow for the scaled samples per beat",
         with([](Song& s) { s.tempo = "9739155"; }), 4, "outside 1..9739154"},
        {"step count product wraps to 0", with([](Song& s) {
             s.ticksPerBeat = "1";
             s.lastTick = "536870912";
         }),
         3, "the last tick 536870912 is outside 0..536870911"},
        {"step count beyond the table at one tick per beat", with([](Song& s) {
             // One tick lower passes that bound but still asks for more step table entries than
             // are allowed.
             s.ticksPerBeat = "1";
             s.lastTick = "536870911";
         }),
         3, "step table"},
        {"repeat whose end wraps 32 bits", with([](Song& s) {
             // A repeat whose end time wraps 32 bits must be caught on the event's own line rather
             // than looping or wrapping.
             s.event = "from 1.1 until 8388608.4+127 every 2 ticks note 60 for 1 tick";
         }),
         9, "past the largest a song holds"},
        {"repeat of twenty million notes",
         with([](Song& s) { s.event = "from 1.1 until 20000.1 every 1 tick note 60 for 1 tick"; }),
         9, "more than the 65536 one line may make"},
        {"repeat past the last tick",
         with([](Song& s) { s.event = "from 1.1 until 40.1 every 1 beat note 60 for 1 tick"; }), 9,
         "past the last tick 4096"},
        {"a bar beyond 32 bits", with([](Song& s) { s.event = "at 3000000000.1 note 60 held"; }), 9,
         "bar 3000000000 is outside"},
        {"beat 4 of a 3/4 bar", with([](Song& s) {
             // Bars 3 onward are 3/4, so bar 4 has beats 1 to 3 and time 4.4 does not exist.
             s.secondSignature = "3/4";
             s.event = "at 4.4 note 60 held";
         }),
         9, "time '4.4' does not exist: bar 4 has 3 beats"},
        {"beat 5 of a 4/4 bar", with([](Song& s) { s.event = "at 1.5 note 60 held"; }), 9,
         "bar 1 has 4 beats"},
        {"note longer than any song",
         with([](Song& s) { s.event = "at 1.1 note 60 for 100000000 bars"; }), 9,
         "longer than the largest song"},
    };
    // Each refusal is checked for four things: a false result, an empty image, a file:line prefix,
    // and a message fragment on one line.
    for (const Case& c : cases) {
        std::vector<uint8_t> image;
        std::string error;
        EXPECT_FALSE(compile(c.song, image, error)) << c.name;
        // A refused source must leave no partial image behind.
        EXPECT_TRUE(image.empty()) << c.name;
        const std::string where = "t.song:" + std::to_string(c.line) + ": ";
        // rfind from position 0 can only match at the very start, so this checks that the error
        // begins with "t.song:<line>: ".
        EXPECT_EQ(error.rfind(where, 0), 0u) << c.name << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        // Errors are a single line with no embedded newline.
        EXPECT_EQ(error.find('\n'), std::string::npos) << c.name << ": one line";
    }
}

TEST(SongCompile, BarsFollowSignatureChanges) {
    // 4/4 for two bars, then 3/4: bar 5 starts at beat 8 + 2 * 3 = 14.
    Song song;
    song.secondSignature = "3/4";
    song.event = "at 5.1 note 60 held";
    SongSource source;
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(compileSong(song.text(), "t.song", source, image, error)) << error;
    ASSERT_EQ(source.channels[0].notes.size(), 1u);
    // 14 beats × 128 ticks per beat = 1792 ticks.
    EXPECT_EQ(source.channels[0].notes[0].tick, 14u * 128);
}

// Reads files from under the TARSK_SOURCE_DIR root. The relative path is what compileSong gets as
// the name for any error.
TEST(SongCompile, TheShowsSongAndTheFixturesCompile) {
    for (const char* path :
         {"/music/song/show.song", "/tests/music/fixtures/dense-every-effect.song"}) {
        std::ifstream in(std::string(TARSK_SOURCE_DIR) + path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        std::ostringstream text;
        text << in.rdbuf();
        SongSource source;
        std::vector<uint8_t> image;
        std::string error;
        EXPECT_TRUE(compileSong(text.str(), path, source, image, error)) << error;
    }
}

// A renumbered patch is the one a program error names, at its own line,
// with the patch it collides with, however the show's patches are renumbered.
TEST(SongCompile, AProgramErrorNamesThePatchAtFault) {
    std::ifstream in(std::string(TARSK_SOURCE_DIR) + "/music/song/show.song", std::ios::binary);
    ASSERT_TRUE(in);
    std::ostringstream read;
    read << in.rdbuf();
    const std::string show = read.str();
    // The line of the first occurrence is one plus the count of newlines before it. The expected
    // errors are built from these numbers, so they stay right wherever the patches sit in the show
    // file.
    const auto lineOf = [&](const std::string& text) {
        const size_t at = show.find(text);
        return 1 + std::count(show.begin(), show.begin() + static_cast<std::ptrdiff_t>(at), '\n');
    };
    const auto arp = std::to_string(lineOf("patch arp program 3"));
    const auto drone = std::to_string(lineOf("patch drone program 4"));
    struct Case {
        const char* from;
        const char* to;
        std::string error;
    };
    // An out-of-range program names the program left without a patch. A program used twice is
    // reported at the later patch's line and names the earlier patch with its line.
    const Case cases[] = {
        {"patch arp program 3", "patch arp program 7",
         "show.song:" + arp +
             ": patch 'arp' has program 7, but programs must be 0..4, one patch each (no patch "
             "has program 3)"},
        // A program taken twice: both patches, each with its line.
        {"patch arp program 3", "patch arp program 4",
         "show.song:" + drone + ": patch 'drone' has program 4, which patch 'arp' (line " + arp +
             ") has already"},
        {"patch drone program 4", "patch drone program 3",
         "show.song:" + drone + ": patch 'drone' has program 3, which patch 'arp' (line " + arp +
             ") has already"},
        {"patch kick program 1", "patch kick program -1",
         "show.song:" + std::to_string(lineOf("patch kick program 1")) +
             ": patch 'kick' has program -1, but programs must be 0..4, one patch each (no patch "
             "has program 1)"},
        {"patch pad program 0", "patch pad program 5",
         "show.song:" + std::to_string(lineOf("patch pad program 0")) +
             ": patch 'pad' has program 5, but programs must be 0..4, one patch each (no patch "
             "has program 0)"},
    };
    for (const Case& c : cases) {
        std::string text = show;
        ASSERT_NE(text.find(c.from), std::string::npos) << c.from;
        // Only the first occurrence is replaced, and the find above guards that it exists.
        text.replace(text.find(c.from), std::string(c.from).size(), c.to);
        SongSource source;
        std::vector<uint8_t> image;
        std::string error;
        EXPECT_FALSE(compileSong(text, "show.song", source, image, error)) << c.to;
        // The whole message must match exactly, not just a fragment.
        EXPECT_EQ(error, c.error) << c.to;
    }
}

}  // namespace
}  // namespace song
