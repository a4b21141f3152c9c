/*
 * Pins the embedded song image at two levels. The parsed layout must keep its size, tempo record,
 * per-channel note, program, bend and controller lists, globals, patch map and speech block. Then
 * a SongPlayer opened on it at 44100 Hz must produce the step table, the blocks sent at ticks 0
 * and 1, the note events of a dry run, and sound after the last event.
 */
#include "music/EmbeddedSong.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "music/SongPlayer.h"
#include "song/SongImage.h"

namespace music {
namespace {

// Expected first speech text of the image, compared whole at the end of the first test.
constexpr const char* kSpeechText =
    "!DHAX_ !kwIH_k !br4AH_UHn !fAA_ks !jAH_mps !OW!vER_ !DHAX_ !lEY!zIY_ !dAA_g ";

TEST(EmbeddedSong, KeepsTheShowsLayout) {
    const std::span<const uint8_t> image = embeddedSong();
    ASSERT_EQ(image.size(), 3200u);
    song::SongLayout layout;
    song::SongParseError error;
    ASSERT_TRUE(song::parseSongImage(image, layout, error)) << error.message;
    // parsedSize equal to the image size means the parser consumed every byte.
    EXPECT_EQ(layout.parsedSize, 3200u);
    EXPECT_EQ(layout.ticksPerBeat, 128u);
    EXPECT_EQ(layout.lastTick, 77412u);

    ASSERT_EQ(layout.globalCount, 1u);
    const song::GlobalRecord tempo = song::globalRecord(layout.globalRecords, 1, 0);
    EXPECT_EQ(tempo.delta, 0u);
    EXPECT_EQ(tempo.microsecondsPerBeat, 371519u);
    EXPECT_EQ(tempo.numerator, 4u);
    EXPECT_EQ(tempo.denominator, 4u);
    EXPECT_EQ(tempo.unused, 8u);

    // Only channels 0, 4 and 11 carry notes. Their counts sum to 458, the number of sync events
    // the dry run expects.
    const std::map<uint32_t, uint32_t> noteCounts = {{0, 23}, {4, 74}, {11, 361}};
    for (uint32_t c = 0; c < song::kSongChannelCount; ++c) {
        const song::ChannelLists& lists = layout.channels[c];
        const auto expected = noteCounts.find(c);
        if (expected == noteCounts.end()) {
            EXPECT_EQ(lists.noteCount, 0u) << c;
            continue;
        }
        EXPECT_EQ(lists.noteCount, expected->second) << c;
        EXPECT_EQ(lists.programs.count, 2u) << c;
        ASSERT_EQ(lists.bends.count, 1u) << c;
        // One bend at delta 1 with values 0 and 64, the same two bytes the set-up block sends
        // after 0xE0 | channel.
        EXPECT_EQ(song::recordDelta(lists.bends.records, 1), 1u) << c;
        EXPECT_EQ(song::recordValue(lists.bends.records, 1, 3), 0) << c;
        EXPECT_EQ(song::recordValue(lists.bends.records, 1, 4), 64) << c;
        for (uint32_t k = 0; k < song::kSongControllerLists; ++k) {
            const song::EventList& list = lists.controllers[k];
            if (k == 5 || k == 6) {
                ASSERT_EQ(list.count, 1u) << c << " " << k;
                EXPECT_EQ(song::recordDelta(list.records, 1), 1u);
                EXPECT_EQ(song::recordValue(list.records, 1, 3), k == 5 ? 12 : 100);
            } else {
                EXPECT_EQ(list.count, 0u) << c << " " << k;
            }
        }
    }

    ASSERT_EQ(layout.globalsSize, 23u);
    const uint8_t echo[] = {100, 80, 62, 66, 0, 0, 64};
    EXPECT_EQ(std::memcmp(layout.globals + 4, echo, sizeof(echo)), 0);
    EXPECT_EQ(layout.globals[11], 0);
    EXPECT_EQ(layout.globals[12], 121);

    ASSERT_EQ(layout.patchMapSize, 533u);
    // Five little-endian offsets start the patch map; the sixth value equals patchMapSize, so
    // offsets[p + 1] bounds patch p.
    const uint32_t offsets[] = {20, 119, 227, 329, 431, 533};
    for (int p = 0; p < 5; ++p) {
        EXPECT_EQ(song::readLittleEndian32(layout.patchMap + 4 * p), offsets[p]);
        const uint8_t* patch = layout.patchMap + offsets[p];
        const uint32_t polyphony = patch[88];
        EXPECT_TRUE(polyphony == 16 || polyphony == 4 || polyphony == 1) << p;
        const uint32_t entries = patch[89];
        // A patch is 90 bytes of fields plus 3-byte entries. Patch 0 runs from 20 to 119, so 119 =
        // 20 + 90 + 3 × 3 gives 3 entries. Patch 1 has 227 = 119 + 90 + 3 × 6, so 6 entries.
        EXPECT_EQ(offsets[p] + 90 + 3 * entries, offsets[p + 1]) << p;
        bool volume = false;
        for (uint32_t e = 0; e < entries; ++e) {
            // An entry whose first byte is 7 and third byte is 59.
            volume = volume || (patch[90 + 3 * e] == 7 && patch[92 + 3 * e] == 59);
        }
        EXPECT_TRUE(volume) << "patch " << p << " routes controller 7 to the channel volume";
    }

    ASSERT_NE(layout.speechBlock, nullptr);
    EXPECT_EQ(layout.speechSize, 85u);
    EXPECT_EQ(song::readLittleEndian32(layout.speechBlock), 1u);
    EXPECT_STREQ(layout.speechTexts[0], kSpeechText);
}

TEST(EmbeddedSong, StepTableCoversTheWholeSong) {
    auto player = std::make_unique<SongPlayer>();
    ASSERT_TRUE(player->open(embeddedSong(), 44100));
    const std::vector<StepPosition> steps = player->calcPositions();
    // One entry per step. The last entry's time is its index times the per-step duration,
    // truncated to an integer.
    ASSERT_EQ(steps.size(), 4839u);
    EXPECT_EQ(steps[0].time, 0);
    EXPECT_EQ(steps[0].position, 32u);
    EXPECT_EQ(steps[33].time, 1532);
    EXPECT_EQ(steps[33].position, (1u << 16) | (1u << 8) | 32);
    // 46.439875 ms per step
    EXPECT_EQ(steps[4838].time, static_cast<int32_t>(4838 * 46.439875));
}

// Records every block sent to the synth with the tick it was sent at.
struct TickedBlock {
    uint32_t tick;
    std::vector<uint8_t> bytes;
};

// The tap callback receives the log as its context and stamps each block with the player's current
// tick. player must be set before the tap can fire.
struct BlockLog {
    SongPlayer* player = nullptr;
    std::vector<TickedBlock> blocks;
    static void record(void* context, const uint8_t* block, uint32_t size) {
        auto* log = static_cast<BlockLog*>(context);
        // The bytes are copied, so the log keeps them after the callback returns.
        log->blocks.push_back({log->player->time(), std::vector<uint8_t>(block, block + size)});
    }
};

TEST(EmbeddedSong, SendsItsSetUpAtTicksZeroAndOneAndPlaysAtTheShowsTempo) {
    auto player = std::make_unique<SongPlayer>();
    ASSERT_TRUE(player->open(embeddedSong(), 44100));
    BlockLog log{player.get(), {}};
    player->setEventTap(&BlockLog::record, &log);
    player->play(0);
    std::vector<float> out(2 * 128);
    // One frame is enough to reach tick 0, which sends its block at once.
    player->render(out.data(), 1);
    // Tick 0 sends the programs; one tick later, 127 samples, the set-up.
    ASSERT_EQ(log.blocks.size(), 1u);
    EXPECT_EQ(log.blocks[0].tick, 0u);
    // 1 frame rendered plus 126 to go gives the 127 samples to tick 1.
    EXPECT_EQ(player->samplesToNextEvent(), 126u);
    player->render(out.data(), 126);
    ASSERT_EQ(log.blocks.size(), 2u);
    EXPECT_EQ(log.blocks[1].tick, 1u);
    const std::vector<uint8_t> setUp = log.blocks[1].bytes;
    // Each note channel's set-up must hold a controller message (6 = 12, 7 = 100) and the bend
    // message with bytes 0 and 64.
    for (const uint8_t channel : {0, 4, 11}) {
        const uint8_t controllers[] = {static_cast<uint8_t>(0xB0 | channel), 6, 12, 7, 100};
        const uint8_t bend[] = {static_cast<uint8_t>(0xE0 | channel), 0, 64};
        EXPECT_NE(
            std::search(setUp.begin(), setUp.end(), std::begin(controllers), std::end(controllers)),
            setUp.end())
            << int(channel);
        EXPECT_NE(std::search(setUp.begin(), setUp.end(), std::begin(bend), std::end(bend)),
                  setUp.end())
            << int(channel);
    }
    EXPECT_EQ(player->samplesPerBeatScaled(), 163839879u);
}

TEST(EmbeddedSong, DryRunGivesTheNoteEventsTheVisualsFollow) {
    auto player = std::make_unique<SongPlayer>();
    ASSERT_TRUE(player->open(embeddedSong(), 44100));
    player->play(0);
    while (player->state() == PlayerState::Playing) player->tick();
    const std::vector<SyncEvent> events = player->takeSyncEvents();
    ASSERT_EQ(events.size(), 458u);

    std::map<int32_t, std::set<int32_t>> notes;
    std::map<int32_t, int> counts;
    int64_t previous = 0;
    for (const SyncEvent& event : events) {
        notes[event.channel].insert(event.note);
        ++counts[event.channel];
        // Only note-offs (0) and note-ons at velocity 100 occur.
        EXPECT_TRUE(event.velocity == 0 || event.velocity == 100);
        EXPECT_GE(event.time, previous);  // capture order is time order
        previous = event.time;
    }
    EXPECT_EQ(notes, (std::map<int32_t, std::set<int32_t>>{{0, {36}}, {4, {48, 60}}, {11, {60}}}));
    EXPECT_EQ(counts, (std::map<int32_t, int>{{0, 23}, {4, 74}, {11, 361}}));
    // The last event is channel 11's held note-on.
    EXPECT_EQ(events.back().channel, 11);
    EXPECT_EQ(events.back().velocity, 100);
}

TEST(EmbeddedSong, RendersMusicThatKeepsSoundingAfterTheLastEvent) {
    auto player = std::make_unique<SongPlayer>();
    ASSERT_TRUE(player->open(embeddedSong(), 44100));
    // Seek to just after the last note-on (bar 121 at 178.3 s) and listen on.
    player->play(178500);
    EXPECT_EQ(player->state(), PlayerState::Stopped);
    std::vector<float> out(2 * 44100);
    player->render(out.data(), 44100);
    double energy = 0.0;
    float peak = 0.0f;
    for (float s : out) {
        energy += double(s) * s;
        peak = std::max(peak, std::fabs(s));
    }
    // RMS over one second of stereo.
    EXPECT_GT(std::sqrt(energy / out.size()), 0.001);  // well above silence
    // A peak below 1 means the tail does not clip.
    EXPECT_LT(peak, 1.0f);
}

}  // namespace
}  // namespace music
