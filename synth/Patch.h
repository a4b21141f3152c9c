// Byte layouts of the instrument data the song carries: the patch map (a table
// of offsets, one per program, followed by the patches), one patch (voice and
// channel parameter bytes, polyphony, modulation entries) and the global
// parameter block. All of it is borrowed from the song image and read in place.
//
// Every parameter byte is 0..127 and becomes a float of the same value; the
// modulation matrix then moves it within 0..128 (see ModMatrix.h).
#pragma once

#include <cstdint>

namespace synth {

// Voice parameters: patch bytes 0..58, one float each in the voice.
constexpr int32_t kVoicePanning = 0;
constexpr int32_t kVoiceTranspose = 1;    // 64 = none
constexpr int32_t kVoiceOscillators = 2;  // three blocks of kOscParamCount
constexpr int32_t kVoiceFilters = 20;     // two blocks of kFilterParamCount
constexpr int32_t kVoiceFilterRouting = 26;
constexpr int32_t kVoiceFilterBalance = 27;  // 64 = both filters at full gain
constexpr int32_t kVoiceDistortion = 28;
constexpr int32_t kVoiceEnvelopes = 32;  // two blocks of kEnvParamCount
constexpr int32_t kVoiceLfos = 44;       // two blocks of kLfoParamCount
constexpr int32_t kVoiceKeySync = 58;
constexpr int32_t kVoiceParamCount = 59;

// Channel parameters: patch bytes 59..87.
constexpr int32_t kChannelVolume = 0;
constexpr int32_t kChannelAuxAReceive = 1;
constexpr int32_t kChannelAuxBReceive = 2;
constexpr int32_t kChannelAuxASend = 3;
constexpr int32_t kChannelAuxBSend = 4;
constexpr int32_t kChannelReverbSend = 5;
constexpr int32_t kChannelDelaySend = 6;
constexpr int32_t kChannelEffectOrder = 7;
constexpr int32_t kChannelBassBoost = 8;
constexpr int32_t kChannelDistortion = 9;
constexpr int32_t kChannelChorus = 13;
constexpr int32_t kChannelCompressor = 20;
constexpr int32_t kChannelParamCount = 29;

// Patch bytes.
constexpr int32_t kPatchVoiceParams = 0;
constexpr int32_t kPatchChannelParams = kVoiceParamCount;  // 59
constexpr int32_t kPatchMaxPolyphony = 88;
constexpr int32_t kPatchModCount = 89;
constexpr int32_t kPatchModEntries = 90;
constexpr int32_t kModEntrySize = 3;

// Modulation sources; every code from kModSourceNote up means the note.
constexpr int32_t kModSourceVelocity = 0;
constexpr int32_t kModSourceController1 = 1;  // 1..7 are controllers 1..7
constexpr int32_t kModSourceController7 = 7;
constexpr int32_t kModSourceEnvelope1 = 8;
constexpr int32_t kModSourceEnvelope2 = 9;
constexpr int32_t kModSourceLfo1 = 10;
constexpr int32_t kModSourceLfo2 = 11;
constexpr int32_t kModSourceNote = 12;

// Destinations 0..58 are voice parameters, 59..87 channel parameters, the rest do nothing.
constexpr int32_t kModDestChannelFirst = kVoiceParamCount;
constexpr int32_t kModDestEnd = kVoiceParamCount + kChannelParamCount;  // 88

// Global parameter bytes (the start of the song's globals block).
constexpr int32_t kGlobalReverb = 0;
constexpr int32_t kGlobalDelay = 4;
constexpr int32_t kGlobalLowCut = 11;
constexpr int32_t kGlobalHighCut = 12;
constexpr int32_t kGlobalCompressor = 13;
constexpr int32_t kGlobalParamCount = 22;

struct ModEntry {
    uint8_t source;
    uint8_t amount;  // 64 = no effect; (amount - 64) / 64 scales the source
    uint8_t destination;
};

// A view of one patch's bytes; empty (bytes null) when the program has no patch.
struct Patch {
    const uint8_t* bytes = nullptr;

    bool valid() const { return bytes != nullptr; }
    uint8_t voiceParam(int32_t index) const { return bytes[kPatchVoiceParams + index]; }
    uint8_t channelParam(int32_t index) const { return bytes[kPatchChannelParams + index]; }
    int32_t maxPolyphony() const { return bytes[kPatchMaxPolyphony]; }
    int32_t modCount() const { return bytes[kPatchModCount]; }
    ModEntry modEntry(int32_t index) const {
        const uint8_t* entry = bytes + kPatchModEntries + kModEntrySize * index;
        return ModEntry{entry[0], entry[1], entry[2]};
    }
};

// Programs are 7-bit: no table holds more entries than this.
constexpr int32_t kMaxPrograms = 128;

// A view of the patch map: little-endian 32-bit offsets indexed by program,
// each counted from the map's first byte. The map stores no count: the table
// ends where the first patch begins, at the lowest offset the entries before
// hold. A program past the table, or whose patch would run past the map,
// reads as an empty patch (silence) instead of patch bytes taken as offsets
// or bytes outside the song.
struct PatchMap {
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;

    Patch patch(int32_t program) const;
    // How many programs the table holds (0 to kMaxPrograms).
    uint32_t programCount() const;
};

}  // namespace synth
