// The song as the compiler reads it from its text source: tempo, global
// effect parameters, patches by name, timed events per channel and speech
// texts. Times are already ticks; bytes are already 0..127 parameter values.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "song/SongImage.h"
#include "synth/Patch.h"

namespace song {

constexpr int kChannels = static_cast<int>(kSongChannelCount);
constexpr int kControllers = static_cast<int>(kSongControllerLists);
constexpr int kPatchParams = synth::kVoiceParamCount + synth::kChannelParamCount;

struct GlobalRecordSource {
    uint32_t tick = 0;
    uint32_t microsecondsPerBeat = 500000;
    uint8_t numerator = 4;
    uint8_t denominator = 4;
    uint8_t unused = 8;
    int line = 0;
};

struct ModEntrySource {
    uint8_t source = 0;
    uint8_t amount = 64;
    uint8_t destination = 0;
};

struct PatchSource {
    std::string name;
    int program = -1;
    std::array<uint8_t, kPatchParams> params{};
    uint8_t polyphony = 1;
    std::vector<ModEntrySource> mods;
    int line = 0;
};

// One record of an event list before encoding. For notes a is the note and
// b the velocity (0 = note-off); for bends a is the low and b the high byte.
struct EventSource {
    uint32_t tick = 0;
    uint8_t a = 0;
    uint8_t b = 0;
    int line = 0;
};

struct ChannelSource {
    std::string name;
    std::vector<EventSource> notes;
    std::vector<EventSource> programs;
    std::vector<EventSource> bends;
    std::vector<EventSource> controllers[kControllers];
};

struct SongSource {
    uint32_t ticksPerBeat = 128;
    uint32_t lastTick = 0;
    int lastTickLine = 0;  // 0 when the source does not give it
    std::vector<GlobalRecordSource> globalRecords;
    // Play with the exact clock (kExactClockFlag, kept in the tempo records'
    // spare bytes, which then needs one record); the records' own spare
    // values stay 0..127.
    bool exactClock = false;
    std::vector<uint8_t> globals = std::vector<uint8_t>(synth::kGlobalParamCount, 0);
    std::vector<PatchSource> patches;  // ordered by program when the source is complete
    ChannelSource channels[kChannels];
    std::vector<std::string> speech;
};

}  // namespace song
