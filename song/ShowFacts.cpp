/*
 * Compares a parsed song and its built image against one fixed song's expected facts. These are
 * its size, timing, which channels play which notes, setup records, globals bytes, patch-map
 * layout, modulation routing and speech text. Checker collects a message for each fact that fails
 * instead of stopping, so the returned list names every mismatch in check order and is empty when
 * all facts hold. The messages repeat the constants' values as literal text, so a changed constant
 * also needs its message changed.
 */
#include "song/ShowFacts.h"

#include <set>

#include "song/SongWriter.h"
#include "synth/Patch.h"
#include "synth/units/ModDelay.h"

namespace song {

namespace {

constexpr size_t kImageSize = 3200;
constexpr uint32_t kTicksPerBeat = 128;
constexpr uint32_t kLastTick = 77412;
constexpr uint32_t kMicrosecondsPerBeat = 371519;
constexpr uint8_t kSpare = 8;
constexpr uint8_t kVelocity = 100;
constexpr uint32_t kSetupTick = 1;  // bend and controllers
constexpr size_t kGlobalsSize = 23;
// These seven echo bytes follow delayKeys' order: mix, feedback, left, right, rate, depth,
// stereo-phase.
constexpr uint8_t kEcho[] = {100, 80, 62, 66, 0, 0, 64};
static_assert(std::size(kEcho) == synth::kModDelayParamCount);
constexpr uint8_t kHighCut = 121;
constexpr uint32_t kPatchMapSize = 533;
// Each value is where a patch starts in the patch map, after a 4-byte entry per patch (5 × 4 =
// 20). The gaps give patch sizes of 99, 108, 102, 102 and, up to kPatchMapSize 533, 102.
constexpr uint32_t kPatchOffsets[] = {20, 119, 227, 329, 431};
constexpr uint32_t kSpeechSize = 85;
const char* const kSpeechText =
    "!DHAX_ !kwIH_k !br4AH_UHn !fAA_ks !jAH_mps !OW!vER_ !DHAX_ !lEY!zIY_ !dAA_g ";

// noteRecords counts note-ons and releases together, while notes is the set of distinct pitches.
struct ChannelFacts {
    int channel;
    size_t noteRecords;
    std::set<int> notes;
};
const ChannelFacts kChannelFacts[] = {{0, 23, {36}}, {4, 74, {48, 60}}, {11, 361, {60}}};
constexpr int kLastChannel = 11;

// require never throws; a fact that does not hold only appends its message.
struct Checker {
    std::vector<std::string> faults;
    void require(bool holds, const std::string& fact) {
        if (!holds) faults.push_back(fact);
    }
};

void checkChannel(Checker& check, const ChannelSource& channel, const ChannelFacts& facts) {
    const std::string name = "channel " + std::to_string(facts.channel);
    check.require(channel.notes.size() == facts.noteRecords,
                  name + " has " + std::to_string(channel.notes.size()) + " note records, not " +
                      std::to_string(facts.noteRecords));
    std::set<int> notes;
    for (const EventSource& note : channel.notes) {
        notes.insert(note.a);
        // A second byte of 0 marks a release and is skipped; every note-on must have velocity 100.
        if (note.b != 0 && note.b != kVelocity) {
            check.require(false, name + ": the note-on of line " + std::to_string(note.line) +
                                     " has velocity " + std::to_string(note.b) + ", not 100");
        }
    }
    check.require(notes == facts.notes, name + " plays other notes than the show's");
    check.require(
        channel.programs.size() == 2,
        name + " has " + std::to_string(channel.programs.size()) + " program records, not 2");
    check.require(channel.bends.size() == 1 && channel.bends[0].tick == kSetupTick &&
                      channel.bends[0].a == 0 && channel.bends[0].b == 64,
                  name + " needs exactly one bend, at tick 1, low 0 high 64");
    // k is 0-based but printed 1-based. Indices 5 and 6 are controllers 6 and 7, which need one
    // tick-1 record with values 12 and 100; every other controller must be empty.
    for (int k = 0; k < kControllers; ++k) {
        const auto& list = channel.controllers[k];
        const std::string controller = name + " controller " + std::to_string(k + 1);
        if (k == 5 || k == 6) {
            const uint8_t value = k == 5 ? 12 : 100;
            check.require(list.size() == 1 && list[0].tick == kSetupTick && list[0].a == value,
                          controller + " needs exactly one record, at tick 1, value " +
                              std::to_string(value));
        } else {
            check.require(list.empty(), controller + " must have no records");
        }
    }
}

// The last record of the whole song must be a note-on on channel 11 that is never released.
void checkLastRecord(Checker& check, const SongSource& song) {
    // latestCount counts the records at the latest tick across every channel and every record
    // kind. A later tick resets it to 0 before it is counted again.
    uint32_t latest = 0;
    int latestCount = 0;
    for (const ChannelSource& channel : song.channels) {
        auto consider = [&](const std::vector<EventSource>& list) {
            for (const EventSource& event : list) {
                if (event.tick > latest) {
                    latest = event.tick;
                    latestCount = 0;
                }
                if (event.tick == latest) ++latestCount;
            }
        };
        consider(channel.notes);
        consider(channel.programs);
        consider(channel.bends);
        for (const auto& list : channel.controllers) consider(list);
    }
    const auto& notes = song.channels[kLastChannel].notes;
    // The latest record must be channel 11's last note and a note-on, and no other record in the
    // song may share its tick.
    const bool lastIsHeldNote =
        !notes.empty() && notes.back().tick == latest && notes.back().b != 0 && latestCount == 1;
    check.require(lastIsHeldNote,
                  "the song's last record must be a note-on on channel 11, alone at its tick");
    // The release check is skipped when there is no held last note.
    if (!lastIsHeldNote) return;
    for (const EventSource& note : notes) {
        check.require(note.tick < latest || &note == &notes.back(),
                      "the last note of channel 11 must never be released");
    }
}

}  // namespace

// The checks run in a fixed order. Later checks still run after earlier failures, except where an
// index would leave the globals block.
std::vector<std::string> checkShowFacts(const SongSource& song, const std::vector<uint8_t>& image) {
    Checker check;
    check.require(image.size() == kImageSize, "the image is " + std::to_string(image.size()) +
                                                  " bytes, not " + std::to_string(kImageSize));
    check.require(song.ticksPerBeat == kTicksPerBeat, "ticks per beat must be 128");
    check.require(song.lastTick == kLastTick, "the last tick must be 77412");
    // Exactly one global record is accepted, at tick 0, with the tempo, a 4/4 meter and the spare
    // byte all matching.
    const bool tempo = song.globalRecords.size() == 1 && song.globalRecords[0].tick == 0 &&
                       song.globalRecords[0].microsecondsPerBeat == kMicrosecondsPerBeat &&
                       song.globalRecords[0].numerator == 4 &&
                       song.globalRecords[0].denominator == 4 &&
                       song.globalRecords[0].unused == kSpare;
    check.require(tempo,
                  "the song needs one tempo record: at 1.1, 371519 us per beat, 4/4, spare 8");

    // Collects every channel with any note record, so a note on any other channel fails this
    // check.
    std::set<int> playing;
    for (int c = 0; c < kChannels; ++c) {
        if (!song.channels[c].notes.empty()) playing.insert(c);
    }
    check.require(playing == std::set<int>{0, 4, 11}, "only channels 0, 4 and 11 may play notes");
    for (const ChannelFacts& facts : kChannelFacts) {
        checkChannel(check, song.channels[facts.channel], facts);
    }
    checkLastRecord(check, song);

    check.require(song.globals.size() == kGlobalsSize, "the globals block must be 23 bytes");
    // The globals bytes are indexed only when the block has its expected size.
    if (song.globals.size() == kGlobalsSize) {
        bool echo = true;
        for (size_t i = 0; i < sizeof(kEcho); ++i)
            echo = echo && song.globals[synth::kGlobalDelay + i] == kEcho[i];
        check.require(echo,
                      "the global echo must be mix 100 feedback 80 left 62 right 66 rate 0 "
                      "depth 0 stereo-phase 64");
        check.require(song.globals[synth::kGlobalLowCut] == 0 &&
                          song.globals[synth::kGlobalHighCut] == kHighCut,
                      "the global cuts must be low 0 and high 121");
    }

    // The map size is 4 bytes per patch plus each patch's size. With the expected five patches
    // this must reach 533, the end of the last offset's patch.
    uint32_t mapSize = 4 * static_cast<uint32_t>(song.patches.size());
    for (const PatchSource& patch : song.patches) mapSize += patchSize(patch);
    check.require(song.patches.size() == std::size(kPatchOffsets), "the song needs 5 patches");
    check.require(mapSize == kPatchMapSize,
                  "the patch map is " + std::to_string(mapSize) + " bytes, not 533");
    uint32_t offset = 4 * static_cast<uint32_t>(song.patches.size());
    // The loop stops at the shorter of the two lists, so extra patches are never indexed past
    // kPatchOffsets.
    for (size_t i = 0; i < song.patches.size() && i < std::size(kPatchOffsets); ++i) {
        const PatchSource& patch = song.patches[i];
        check.require(offset == kPatchOffsets[i],
                      "patch '" + patch.name + "' (program " + std::to_string(i) + ") starts at " +
                          std::to_string(offset) + ", not " + std::to_string(kPatchOffsets[i]) +
                          ": it has " + std::to_string(patch.mods.size()) + " modulation entries");
        offset += patchSize(patch);
        check.require(patch.polyphony == 16 || patch.polyphony == 4 || patch.polyphony == 1,
                      "patch '" + patch.name + "' must have polyphony 16, 4 or 1");
        bool volume = false;
        // Every patch needs at least one entry whose source is controller 7 and whose destination
        // is the channel-volume byte.
        for (const ModEntrySource& entry : patch.mods) {
            volume = volume ||
                     (entry.source == synth::kModSourceController7 &&
                      entry.destination == synth::kModDestChannelFirst + synth::kChannelVolume);
        }
        check.require(volume, "patch '" + patch.name + "' must route cc7 to channel.volume");
    }

    // The speech block size, the entry count and the exact text must all match.
    check.require(speechBlockSize(song) == kSpeechSize && song.speech.size() == 1 &&
                      song.speech[0] == kSpeechText,
                  "the speech block must hold exactly the show's one text (85 bytes)");
    return check.faults;
}

}  // namespace song
