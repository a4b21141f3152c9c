#include "music/SongPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "music/EmbeddedSong.h"
#include "tests/song/SongBuilder.h"

namespace music {
namespace {

using song::test::Event;
using song::test::SongBuilder;

constexpr uint32_t kRate = 44100;

// Every block sent to the synth, with the number of frames rendered before it.
struct SentBlock {
    std::vector<uint8_t> bytes;
    uint64_t frame;
};

class PlayerFixture : public ::testing::Test {
  protected:
    std::unique_ptr<SongPlayer> player = std::make_unique<SongPlayer>();
    std::vector<uint8_t> image;
    std::vector<SentBlock> blocks;

    static void record(void* context, const uint8_t* block, uint32_t size) {
        auto* self = static_cast<PlayerFixture*>(context);
        self->blocks.push_back(
            {std::vector<uint8_t>(block, block + size), self->player->renderedFrames()});
    }

    void open(const SongBuilder& song) {
        image = song.bytes();
        openImage();
    }
    void openImage() {
        ASSERT_TRUE(player->open(image, kRate)) << player->parseError();
        player->setEventTap(&PlayerFixture::record, this);
    }
    std::vector<float> render(uint32_t frames) {
        std::vector<float> out(2 * size_t{frames}, -1.0f);
        player->render(out.data(), frames);
        return out;
    }
    // Ticks until the song has no events left, without rendering.
    void runToEnd() {
        while (player->state() == PlayerState::Playing) player->tick();
    }
};

TEST(MulDivRemainder, DividesAndCarriesOnlyWhenTheRemainderWraps) {
    struct Case {
        uint32_t a, b, c, d, remainderIn, quotient, remainderOut;
    };
    const Case cases[] = {
        // One tick at the show's tempo: 127 samples, remainder 1279879.
        {1, 0, 163839879, 1280000, 0, 127, 1279879},
        {431, 0, 163839879, 1280000, 0, 55167, 1227849},
        // a - b wraps like a 32-bit tick difference.
        {5, 0xFFFFFFFF, 163839879, 1280000, 0, 767, 1279274},
        // Reaching d does not carry; wrapping 32 bits does.
        {1, 0, 3, 2, 1, 1, 2},
        {1, 0, 3, 2, 0xFFFFFFFF, 2, 0},
    };
    for (const Case& c : cases) {
        uint32_t remainder = c.remainderIn;
        EXPECT_EQ(mulDivRemainder(c.a, c.b, c.c, c.d, remainder), c.quotient) << c.a;
        EXPECT_EQ(remainder, c.remainderOut) << c.a;
    }
}

TEST_F(PlayerFixture, NotesOfOneTickGoInOneBlockWithRunningStatus) {
    SongBuilder song;
    song.channels[2].notes = {{10, 60, 100}, {10, 64, 90}, {20, 60, 0}, {20, 67, 80}};
    open(song);
    player->play(0);
    runToEnd();
    ASSERT_EQ(blocks.size(), 3u);  // tick 0 (tempo), 10 and 20
    EXPECT_EQ(blocks[1].bytes, (std::vector<uint8_t>{0x92, 60, 100, 64, 90, 0xFD}));
    // A note-off and a note-on of one channel: one status, four data bytes.
    EXPECT_EQ(blocks[2].bytes, (std::vector<uint8_t>{0x92, 60, 0, 67, 80, 0xFD}));
}

TEST_F(PlayerFixture, ProgramsOfOneTickGoInConsecutiveBlocksWithoutSamplesBetween) {
    SongBuilder song;
    song.channels[1].notes = {{0, 60, 100}};
    song.channels[1].programs = {{5, 1, 0}, {5, 0, 0}};
    open(song);
    player->play(0);
    render(2000);
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[1].bytes, (std::vector<uint8_t>{0xC1, 1, 0xFD}));
    EXPECT_EQ(blocks[2].bytes, (std::vector<uint8_t>{0xC1, 0, 0xFD}));
    EXPECT_EQ(blocks[1].frame, 639u);  // 5 ticks of 127.9999 samples, rounded down
    EXPECT_EQ(blocks[2].frame, blocks[1].frame);
}

TEST_F(PlayerFixture, ControllerListsAreNumberedOneToSeven) {
    SongBuilder song;
    song.channels[3].notes = {{0, 60, 100}};
    song.channels[3].controllers[0] = {{4, 11, 0}};
    song.channels[3].controllers[6] = {{4, 77, 0}};
    open(song);
    player->play(0);
    runToEnd();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[1].bytes, (std::vector<uint8_t>{0xB3, 1, 11, 7, 77, 0xFD}));
}

TEST_F(PlayerFixture, ValuesAndTimesAccumulateAsRunningDeltas) {
    SongBuilder song;
    song.channels[0].notes = {{0, 60, 100}};
    song.channels[0].bends = {{3, 0, 64}, {9, 5, 70}};
    open(song);
    player->play(0);
    runToEnd();
    ASSERT_EQ(blocks.size(), 3u);  // tick 0 (tempo and the note), 3 and 9
    EXPECT_EQ(blocks[1].bytes, (std::vector<uint8_t>{0xE0, 0, 64, 0xFD}));
    EXPECT_EQ(blocks[2].bytes, (std::vector<uint8_t>{0xE0, 5, 70, 0xFD}));
    EXPECT_EQ(player->time(), 9u);
}

TEST_F(PlayerFixture, PlayZeroTicksNothingUntilTheFirstRender) {
    SongBuilder song;
    song.channels[0].notes = {{0, 60, 100}};
    open(song);
    player->play(0);
    EXPECT_TRUE(blocks.empty());
    EXPECT_EQ(player->state(), PlayerState::Playing);
    render(1);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].frame, 0u);
    EXPECT_EQ(blocks[0].bytes, (std::vector<uint8_t>{0x90, 60, 100, 0xFD}));
}

TEST_F(PlayerFixture, SongWithoutEventsStopsAtTheFirstRender) {
    SongBuilder song;
    song.tempo.clear();
    open(song);
    player->play(0);
    EXPECT_EQ(player->state(), PlayerState::Playing);
    const std::vector<float> out = render(300);
    EXPECT_EQ(player->state(), PlayerState::Stopped);
    EXPECT_EQ(player->samplesToNextEvent(), SongPlayer::kNoEvent);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float s) { return std::fabs(s) < 1e-4f; }));
}

TEST_F(PlayerFixture, InvalidOrStoppedPlayerWritesSilenceOfTheRightLength) {
    image = {1, 2, 3};
    EXPECT_FALSE(player->open(image, kRate));
    EXPECT_STRNE(player->parseError(), "");
    std::vector<float> out(10, -1.0f);
    player->render(out.data(), 4);
    EXPECT_TRUE(std::all_of(out.begin(), out.begin() + 8, [](float s) { return s == 0.0f; }));
    EXPECT_EQ(out[8], -1.0f);
    player->play(0);
    EXPECT_EQ(player->state(), PlayerState::Off);
    EXPECT_TRUE(player->calcPositions().empty());
}

TEST_F(PlayerFixture, SeekingSendsEarlierEventsWithoutRendering) {
    SongBuilder song;
    song.channels[5].notes = {{128, 60, 100}, {256, 60, 0}, {1024, 62, 100}};
    open(song);
    // 1024 ticks at 127.999 samples is about 2972 ms; seek to 1000 ms.
    player->play(1000);
    EXPECT_EQ(player->renderedFrames(), 0u);
    EXPECT_EQ(player->time(), 256u);  // the last tick before the target
    ASSERT_EQ(blocks.size(), 3u);
    const std::vector<SyncEvent> events = player->takeSyncEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].velocity, 100);
    EXPECT_EQ(events[1].velocity, 0);
    EXPECT_TRUE(player->takeSyncEvents().empty());

    // The part of the interval up to tick 1024 that lies beyond the target is still to come.
    uint32_t remainder = 0;
    const uint32_t scaled = player->samplesPerBeatScaled();
    const uint32_t toTick256 = mulDivRemainder(128, 0, scaled, 1280000, remainder) +
                               mulDivRemainder(256, 128, scaled, 1280000, remainder);
    const uint32_t toTick1024 = toTick256 + mulDivRemainder(1024, 256, scaled, 1280000, remainder);
    EXPECT_EQ(player->samplesToNextEvent(), toTick1024 - 1000 * kRate / 1000);
    render(player->samplesToNextEvent());
    EXPECT_EQ(player->time(), 1024u);
}

TEST_F(PlayerFixture, SeekBeyond32BitSamplesIsClampedAndNegativeIsTheStart) {
    SongBuilder song;
    song.channels[0].notes = {{0, 60, 100}, {5000, 60, 0}};
    open(song);
    // 2^31 - 1 s of samples does not fit 32 bits: the seek runs to the end.
    player->setTimeUnitsPerSecond(1);
    player->play(std::numeric_limits<int32_t>::max());
    EXPECT_EQ(player->state(), PlayerState::Stopped);
    EXPECT_EQ(player->time(), 5000u);

    blocks.clear();
    player->setTimeUnitsPerSecond(1000);
    player->play(-5000);
    EXPECT_EQ(player->state(), PlayerState::Playing);
    EXPECT_TRUE(blocks.empty());
    EXPECT_EQ(player->time(), 0u);
}

TEST_F(PlayerFixture, OverfullEventBlockIsSplit) {
    // 2100 note-ons at one tick need more than 4096 bytes.
    SongBuilder song;
    for (int i = 0; i < 2100; ++i) {
        song.channels[0].notes.push_back({7, static_cast<uint8_t>(i % 128), 100});
    }
    open(song);
    player->play(0);
    runToEnd();
    size_t notes = 0;
    for (size_t b = 1; b < blocks.size(); ++b) {
        const std::vector<uint8_t>& bytes = blocks[b].bytes;
        EXPECT_LE(bytes.size(), SongPlayer::kEventBlockSize);
        EXPECT_EQ(bytes.front(), 0x90);  // every block starts with its status
        EXPECT_EQ(bytes.back(), 0xFD);
        notes += (bytes.size() - 2) / 2;
    }
    EXPECT_GT(blocks.size(), 2u);
    EXPECT_EQ(notes, 2100u);
}

TEST_F(PlayerFixture, TempoAndSignatureChangeAtTheirRecords) {
    SongBuilder song;
    song.tempo = {{0, 500000, 4, 4, 8}, {512, 250000, 3, 4, 8}};
    song.channels[0].notes = {{0, 60, 100}, {512, 60, 0}, {512 + 3 * 128, 60, 100}};
    song.lastTick = 1024;
    open(song);
    player->play(0);
    render(1);
    EXPECT_EQ(player->samplesPerBeatScaled(), 441u * 500000);
    EXPECT_EQ(player->samplesToNextEvent(), 22050u * 4 - 1);
    render(player->samplesToNextEvent());  // tick 512
    EXPECT_EQ(player->samplesPerBeatScaled(), 441u * 250000);
    EXPECT_EQ(player->bar(), 1u);
    render(player->samplesToNextEvent());  // tick 896: one 3/4 bar later
    EXPECT_EQ(player->bar(), 2u);
    EXPECT_EQ(player->beat(), 0u);

    const std::vector<StepPosition> steps = player->calcPositions();
    ASSERT_EQ(steps.size(), 1u + 1024 * 8 / 128);
    // Bar 1 starts at step 32 (eight 62.5 ms steps per beat), where 3/4 takes over.
    EXPECT_EQ(steps[32].position, (1u << 16) | 24);
    EXPECT_EQ(steps[32].time, 2000);
    EXPECT_EQ(steps[33].position, (1u << 16) | (1u << 8) | 24);
    EXPECT_EQ(steps[33].time, 2031);  // the new tempo's 31.25 ms steps, truncated
    EXPECT_EQ(steps[56].position, (2u << 16) | 24);
}

TEST_F(PlayerFixture, ShortGlobalsBlockIsPaddedWithZeros) {
    SongBuilder song;
    song.channels[0].notes = {{0, 60, 100}};
    song.globals = {40, 50};
    open(song);
    EXPECT_EQ(player->engine().globalParams[0], 40.0f);
    EXPECT_EQ(player->engine().globalParams[1], 50.0f);
    EXPECT_EQ(player->engine().globalParams[12], 0.0f);
}

TEST_F(PlayerFixture, SyncEventsAreStampedWithTheirStepTimes) {
    SongBuilder song;
    song.tempo = {{0, 500000, 4, 4, 8}};  // 62.5 ms per 32nd-note step
    song.channels[9].notes = {{0, 36, 100}, {16, 36, 0}, {512 + 64, 38, 100}};
    open(song);
    player->play(0);
    runToEnd();
    const std::vector<SyncEvent> events = player->takeSyncEvents();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].channel, 9);
    EXPECT_EQ(events[0].note, 36);
    EXPECT_EQ(events[0].time, 0);
    EXPECT_EQ(events[1].time, 62000000);  // step 1, 62.5 ms truncated to whole milliseconds
    EXPECT_EQ(events[2].note, 38);
    EXPECT_EQ(events[2].time, 2250000000);  // bar 1, step 4: 36 steps
}

TEST_F(PlayerFixture, PlayReservesRoomForEveryNoteEventOfTheSong) {
    // The sound thread captures note events while it plays; it must not
    // have to grow the vector.
    SongBuilder song;
    song.channels[2].notes = {{0, 40, 100}, {8, 40, 0}};
    song.channels[9].notes = {{0, 36, 100}, {16, 36, 0}, {512, 38, 100}};
    open(song);
    player->play(0);
    EXPECT_GE(player->takeSyncEvents().capacity(), 5u);
}

TEST_F(PlayerFixture, RenderSendsEventsWithoutCapturingThem) {
    // The sound thread's ticks capture nothing (capturing would lock or
    // allocate there); a dry run over the same song captures every event.
    SongBuilder song;
    song.channels[2].notes = {{0, 40, 100}, {8, 40, 0}};
    song.channels[9].notes = {{0, 36, 100}, {16, 36, 0}, {512, 38, 100}};
    open(song);
    player->play(0);
    render(30000);
    EXPECT_GE(blocks.size(), 3u) << "the rendered ticks sent their events";
    EXPECT_TRUE(player->takeSyncEvents().empty());
    player->play(0);
    runToEnd();
    EXPECT_EQ(player->takeSyncEvents().size(), 5u);
}

}  // namespace
}  // namespace music
