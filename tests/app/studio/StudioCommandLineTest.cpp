// tarsk --studio's command line and its start times.

#include <gtest/gtest.h>

#include "app/studio/StudioCommandLine.h"

namespace studio {
namespace {

constexpr int64_t kMillisecond = 1'000'000;

TEST(StudioCommandLineTest, StartTimeReadsSecondsMinutesAndBarBeat) {
    struct Case {
        const char* text;
        bool musical;
        int64_t nanoseconds;
        int bar;
        int beat;
    };
    // A plain number, an "s" suffix or m:ss are seconds. A bare bar.beat, with a dot and no suffix
    // or colon, is musical. So "1:35.5" is 60 + 35.5 = 95.5 s.
    const Case cases[] = {
        {"95", false, 95'000 * kMillisecond, 0, 0},
        {"95.5s", false, 95'500 * kMillisecond, 0, 0},
        {"0", false, 0, 0, 0},
        {"1:35.5", false, 95'500 * kMillisecond, 0, 0},
        {"2:00", false, 120'000 * kMillisecond, 0, 0},
        {"17.3", true, 0, 17, 3},
        {"1.1", true, 0, 1, 1},
    };
    for (const Case& c : cases) {
        StartTime time;
        std::string error;
        ASSERT_TRUE(parseStartTime(c.text, time, error)) << c.text << ": " << error;
        EXPECT_EQ(time.musical, c.musical) << c.text;
        if (c.musical) {
            EXPECT_EQ(time.position.bar, c.bar) << c.text;
            EXPECT_EQ(time.position.beat, c.beat) << c.text;
        } else {
            EXPECT_EQ(time.nanoseconds, c.nanoseconds) << c.text;
        }
    }
}

TEST(StudioCommandLineTest, StartTimeRefusesWhatItCannotRead) {
    // Bar and beat count from one, so "12.0" (beat 0) and "0.1" (bar 0) are refused, as are
    // negatives, exponents, a lone unit and a colon after a fraction.
    for (const char* text : {"", "abc", "-5", "12.0", "0.1", "1.x", "1:x", "1.5:00", "s", "1e9"}) {
        StartTime time;
        std::string error;
        EXPECT_FALSE(parseStartTime(text, time, error)) << text;
        // Every refusal carries the same "--start takes" message, whatever the bad text was.
        EXPECT_NE(error.find("--start takes"), std::string::npos) << text;
    }
}

TEST(StudioCommandLineTest, BarBeatResolvesOnTheTempoMap) {
    // Bar 3 of 2-second bars starts at 4 s, and beat 2 adds 0.5 s, giving 4.5 s.
    const StudioBeatGrid tempo;  // 120 bpm, 4/4: bars of 2 s
    StartTime time;
    std::string error;
    // Parsing only records bar 3, beat 2; seconds come from resolveStartTime against a tempo map.
    ASSERT_TRUE(parseStartTime("3.2", time, error));
    int64_t showTime = 0;
    ASSERT_TRUE(resolveStartTime(time, tempo, showTime, error)) << error;
    EXPECT_EQ(showTime, 4'500 * kMillisecond);

    // A beat the bar does not have is refused, not carried into the next bar.
    ASSERT_TRUE(parseStartTime("3.5", time, error));
    // Beat 5 passes the parser, which does not know the bar's length, and is refused only here.
    EXPECT_FALSE(resolveStartTime(time, tempo, showTime, error));
    EXPECT_NE(error.find("bar 3 has 4 beats"), std::string::npos) << error;
}

TEST(StudioCommandLineTest, OptionsSizeAndErrors) {
    // The two bare numbers are width and height; the options may follow them in any order the
    // parser accepts.
    StudioParseResult result = parseStudioCommandLine(
        {"640", "360", "--start", "30", "--content", "c", "--song", "s.song"});
    ASSERT_EQ(result.kind, StudioParseResult::Kind::Run) << result.error;
    EXPECT_EQ(result.settings.width, 640);
    EXPECT_EQ(result.settings.height, 360);
    EXPECT_FALSE(result.settings.fullScreen);
    EXPECT_EQ(result.settings.start.nanoseconds, 30'000 * kMillisecond);
    EXPECT_EQ(result.settings.contentDir, "c");
    EXPECT_EQ(result.settings.songFile, "s.song");

    // With no arguments the defaults apply: a 1280-wide window that starts at show time 0.
    result = parseStudioCommandLine({});
    EXPECT_EQ(result.kind, StudioParseResult::Kind::Run);
    EXPECT_EQ(result.settings.width, 1280);
    EXPECT_EQ(result.settings.start.nanoseconds, 0);

    // --help wins even after otherwise valid options.
    EXPECT_EQ(parseStudioCommandLine({"--start", "30", "--help"}).kind,
              StudioParseResult::Kind::Help);
    // Each bad command line must give Kind::Error and a message containing the listed text.
    const std::pair<std::vector<std::string>, const char*> errors[] = {
        {{"640"}, "give both WIDTH and HEIGHT"},      {{"640", "0"}, "must be positive"},
        {{"abc", "360"}, "must be positive"},         {{"--start"}, "--start needs a value"},
        {{"--start", "x"}, "--start takes"},          {{"--fast"}, "unknown option --fast"},
        {{"1", "2", "3", "4"}, "too many arguments"},
    };
    for (const auto& [args, message] : errors) {
        result = parseStudioCommandLine(args);
        EXPECT_EQ(result.kind, StudioParseResult::Kind::Error) << message;
        EXPECT_NE(result.error.find(message), std::string::npos) << result.error;
    }
}

}  // namespace
}  // namespace studio
