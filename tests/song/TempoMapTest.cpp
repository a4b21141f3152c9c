// The song's tempo map: bar.beat+ticks to ticks and back, and ticks on the clock.

#include "song/TempoMap.h"

#include <gtest/gtest.h>

namespace song {
namespace {

constexpr int64_t kSecond = 1'000'000'000;
constexpr uint32_t kTicksPerBeat = 128;

TEST(MusicTempoMap, BarsFollowEverySignatureRecord) {
    // 4/4 for bars 1-2, 3/4 from bar 3, 6/8 (also three quarters) from bar 5,
    // 2/4 from bar 7.
    const TempoMap map(kTicksPerBeat, {{0, 500000, 4, 4},
                                       {8 * kTicksPerBeat, 500000, 3, 4},
                                       {14 * kTicksPerBeat, 500000, 6, 8},
                                       {20 * kTicksPerBeat, 500000, 2, 4}});
    struct Case {
        BarBeatTicks position;
        uint64_t tick;
    };
    const Case cases[] = {
        {{1, 1, 0}, 0},
        {{2, 4, 127}, 7 * kTicksPerBeat + 127},
        {{3, 1, 0}, 8 * kTicksPerBeat},
        {{5, 1, 0}, 14 * kTicksPerBeat},
        {{6, 3, 5}, 19 * kTicksPerBeat + 5},
        {{7, 1, 0}, 20 * kTicksPerBeat},
        {{10, 2, 0}, 27 * kTicksPerBeat},
    };
    for (const Case& c : cases) {
        uint64_t tick = 0;
        std::string why;
        ASSERT_TRUE(map.tickAt(c.position, tick, &why)) << c.position.bar << ": " << why;
        EXPECT_EQ(tick, c.tick) << c.position.bar << "." << c.position.beat;
        const BarBeatTicks back = map.positionAt(c.tick);
        EXPECT_EQ(back.bar, c.position.bar);
        EXPECT_EQ(back.beat, c.position.beat);
        EXPECT_EQ(back.ticks, c.position.ticks);
    }
    uint64_t tick = 0;
    std::string why;
    EXPECT_FALSE(map.tickAt({4, 4, 0}, tick, &why));
    EXPECT_EQ(why, "bar 4 has 3 beats");
    EXPECT_FALSE(map.tickAt({8, 3, 0}, tick, &why));
    EXPECT_FALSE(map.tickAt({0, 1, 0}, tick, &why));
    EXPECT_FALSE(map.tickAt({1, 1, -1}, tick, &why));
}

TEST(MusicTempoMap, ASignatureRecordInsideABarCutsItShort) {
    // A 3/4 record on beat 3 of bar 2: bar 2 keeps two beats, bar 3 starts there.
    const TempoMap map(kTicksPerBeat, {{0, 500000, 4, 4}, {6 * kTicksPerBeat, 500000, 3, 4}});
    EXPECT_EQ(map.beatsInBar(2), 2);
    EXPECT_EQ(map.beatsInBar(3), 3);
    uint64_t tick = 0;
    ASSERT_TRUE(map.tickAt({3, 1, 0}, tick));
    EXPECT_EQ(tick, 6u * kTicksPerBeat);
    EXPECT_FALSE(map.tickAt({2, 3, 0}, tick));
    // A record that keeps the signature leaves the bars alone.
    const TempoMap tempoOnly(kTicksPerBeat, {{0, 500000, 4, 4}, {6 * kTicksPerBeat, 250000, 4, 4}});
    EXPECT_EQ(tempoOnly.beatsInBar(2), 4);
    EXPECT_EQ(tempoOnly.positionAt(8 * kTicksPerBeat).bar, 3);
}

TEST(MusicTempoMap, TicksOnTheClockAndBack) {
    // 120 bpm for 4 beats, then 240 bpm.
    const TempoMap map(kTicksPerBeat, {{0, 500000, 4, 4}, {4 * kTicksPerBeat, 250000, 4, 4}});
    EXPECT_EQ(map.nanosecondsAt(4 * kTicksPerBeat), 2 * kSecond);
    EXPECT_EQ(map.nanosecondsAt(6 * kTicksPerBeat), 2 * kSecond + kSecond / 2);
    EXPECT_EQ(map.tickAtTime(2 * kSecond + kSecond / 2), 6u * kTicksPerBeat);
    EXPECT_EQ(map.tickAtTime(-1), 0u);

    // At the show's tempo a tick is not a whole number of nanoseconds: a
    // tick's time still reads back as that tick, and a nanosecond earlier as
    // the one before.
    const TempoMap show(kTicksPerBeat, {{0, 371519, 4, 4}});
    for (uint64_t tick = 1; tick < 5000; ++tick) {
        ASSERT_EQ(show.tickAtTime(show.nanosecondsAt(tick)), tick);
        ASSERT_EQ(show.tickAtTime(show.nanosecondsAt(tick) - 1), tick - 1);
    }
}

TEST(MusicTempoMap, ThePlayersDefaultHoldsBeforeTheFirstRecord) {
    const TempoMap map(kTicksPerBeat, {{8 * kTicksPerBeat, 250000, 3, 4}});
    EXPECT_EQ(map.nanosecondsAt(8 * kTicksPerBeat), 4 * kSecond);  // 120 bpm
    EXPECT_EQ(map.positionAt(8 * kTicksPerBeat).bar, 3);           // two bars of 4/4
    EXPECT_EQ(map.beatsInBar(3), 3);
}

}  // namespace
}  // namespace song
