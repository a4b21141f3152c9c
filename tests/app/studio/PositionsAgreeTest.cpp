// One tempo map for everyone: across tempo and signature changes, the song
// compiler's tick for a bar.beat, the sample at which the player sends the
// note written there, the studio's bar start and --start bar.beat all agree.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/studio/SongBuild.h"
#include "app/studio/SongTempo.h"
#include "app/studio/StudioCommandLine.h"
#include "music/SongPlayer.h"
#include "platform/SoundDevice.h"

namespace studio {
namespace {

constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;

// The frame at which the player sends the event at tick.
uint64_t playerFrameOfTick(std::span<const uint8_t> image, uint32_t tick) {
    auto player = std::make_unique<music::SongPlayer>();
    EXPECT_TRUE(player->open(image, platform::kSampleRate));
    player->play(0);
    std::vector<float> buffer(2);
    uint64_t frames = 0;
    // The first call ticks at once and renders one frame; every later call
    // renders up to the next event and sends it.
    player->render(buffer.data(), 1);
    frames = 1;
    if (tick == 0) return 0;
    while (player->state() == music::PlayerState::Playing && player->time() < tick) {
        const uint32_t next = player->samplesToNextEvent();
        buffer.resize(2 * size_t{next});
        player->render(buffer.data(), next);
        frames += next;
    }
    EXPECT_EQ(player->time(), tick);
    return frames;
}

TEST(PositionsAgree, ParserPlayerStudioAndStartCountTheSameBars) {
    struct Case {
        const char* name;
        const char* records;  // song lines after ticks-per-beat and last-tick
        const char* position;
        uint32_t tick;  // by hand
    };
    const Case cases[] = {
        {"one signature", "    at 1.1 tempo 371519 signature 4/4 spare 8\n", "9.3", 34 * 128},
        {"4/4 then 3/4",
         "    at 1.1 tempo 500000 signature 4/4 spare 8\n"
         "    at 3.1 tempo 500000 signature 3/4 spare 8\n",
         "5.1", 14 * 128},
        {"3/4 then 7/8 then 4/4 with tempo changes",
         "    at 1.1 tempo 600000 signature 3/4 spare 8\n"
         "    at 3.1 tempo 450000 signature 7/8 spare 8\n"
         "    at 6.1 tempo 371519 signature 4/4 spare 8\n",
         "8.2", (6 + 3 * 3 + 2 * 4 + 1) * 128},
        {"a tempo change inside a bar",
         "    at 1.1 tempo 500000 signature 4/4 spare 8\n"
         "    at 2.3 tempo 250000 signature 4/4 spare 8\n",
         "4.1", 12 * 128},
        {"no records: 120 bpm in 4/4", "", "3.4", 11 * 128},
    };
    for (const Case& c : cases) {
        const std::string source =
            std::string("song\n    ticks-per-beat 128\n    last-tick 8192\n") + c.records +
            "patch p program 0\n    polyphony 1\n" + "channel 0 x\n    at 1.1 cc 7 100\n    at " +
            c.position + " note 60 held\n";
        const SongBuild build = compileSongText(source, "t.song");
        ASSERT_TRUE(build.ok) << c.name << ": " << build.error;

        // The parser's tick is the one the image holds for the note.
        song::SongLayout layout;
        song::SongParseError error;
        ASSERT_TRUE(song::parseSongImage(build.image, layout, error)) << error.message;
        ASSERT_EQ(layout.channels[0].notes.count, 1u);
        EXPECT_EQ(song::recordDelta(layout.channels[0].notes.records, 1), c.tick) << c.name;

        // --start bar.beat and the studio's bar start land on it.
        const StudioBeatGrid tempo = beatGridFromSong(build.image, 0);
        StartTime start;
        std::string startError;
        ASSERT_TRUE(parseStartTime(c.position, start, startError)) << startError;
        int64_t startTime = 0;
        ASSERT_TRUE(resolveStartTime(start, tempo, startTime, startError)) << startError;
        EXPECT_EQ(tempo.barStart(start.position.bar),
                  tempo.stepBeats(startTime, 1 - start.position.beat))
            << c.name;
        const BarBeat shown = tempo.positionAt(startTime);
        EXPECT_EQ(shown.bar, start.position.bar) << c.name;
        EXPECT_EQ(shown.beat, start.position.beat) << c.name;

        // The player sends the note at that time, to within its per-event
        // rounding (at most a sample per event before it).
        // (The player's first tick goes straight to the song's first event, so
        // every song here starts with one at 1.1.)
        const uint64_t frame = playerFrameOfTick(build.image, c.tick);
        const double expected =
            static_cast<double>(startTime) * platform::kSampleRate / kNanosecondsPerSecond;
        EXPECT_LE(std::abs(static_cast<double>(frame) - expected), 1.0 + layout.globalCount)
            << c.name << ": player frame " << frame << ", map " << expected;
    }
}

}  // namespace
}  // namespace studio
