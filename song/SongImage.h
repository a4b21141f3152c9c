// SongImage: the whole soundtrack as one block of bytes. Tempo records, 16
// channels of timed events (notes, programs, bends, controllers 1..7), the
// synth's global parameters, the patch map and the speech texts, read front to
// back with no magic number or version. Nothing is copied: the parsed layout
// points into the image, which must outlive it.
//
// Event lists are planar: N records of k bytes are k planes of N bytes, so
// record i's byte j is at j * N + i. Planes 0..2 hold the record's time delta
// (24 bits, from the previous record of the same list); the remaining planes
// hold value deltas, added modulo 256 to the list's running value.
//
// The parser is told the image's size and fails, naming the fault, when any
// part would run past the end, when an event value leaves 0..127 (the synth
// reads them as MIDI data bytes), when a global parameter or a parameter byte
// of a patch the song can select leaves 0..127, or when playback would divide
// by zero, hang or work out its positions in arithmetic that wraps (a tempo
// of 0 or beyond the scaled limit, a signature without a whole quarter note
// per bar, a last tick or a tempo record beyond what the step table holds).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace song {

constexpr uint32_t kSongChannelCount = 16;
constexpr uint32_t kSongControllerLists = 7;  // controllers 1..7, bound by position

// Record sizes in bytes: three delta planes plus the value planes.
constexpr uint32_t kDeltaPlanes = 3;
constexpr uint32_t kNoteRecordSize = 5;        // note, velocity
constexpr uint32_t kProgramRecordSize = 4;     // program
constexpr uint32_t kBendRecordSize = 5;        // low 7 bits, high 7 bits
constexpr uint32_t kControllerRecordSize = 4;  // value
constexpr uint32_t kGlobalRecordSize =
    10;                                   // delta, u32 us per beat, numerator, denominator, unused
constexpr uint32_t kSongHeaderSize = 12;  // ticks per beat, last tick, global record count

// Section limits, inclusive.
constexpr uint32_t kMaxGlobalsSize = 16384;
constexpr uint32_t kMaxPatchMapSize = 1048576;
constexpr uint32_t kMaxSpeechSize = 8191;  // a larger (or empty) block means "no texts"
constexpr uint32_t kSpeechTextSlots = 256;

// Playback guards: the position counters divide by ticks per beat, and the
// sequencer's divisor is ticks per beat * 10000 in 32 bits.
constexpr uint32_t kMaxTicksPerBeat = 429496;
// The step table (one entry per 32nd note) is built at every play; this bounds
// it at 8 MB, about 13.5 hours at the show's tempo.
constexpr uint32_t kMaxStepCount = 1u << 20;
// The step table is worked out with 32-bit products of ticks and 8 steps per
// beat; up to this last tick none of them wraps.
constexpr uint32_t kMaxLastTick = (1u << 29) - 1;
// The sequencer scales a record's tempo by the sample rate / 100 into 32 bits;
// at 44100 Hz a beat may last up to about 9.7 seconds.
constexpr uint32_t kImageSampleRate = 44100;
constexpr uint32_t kMaxMicrosecondsPerBeat = UINT32_MAX / (kImageSampleRate / 100);

// The exact clock: set in the spare byte of every tempo record (a byte
// playback otherwise keeps and never uses, and the song text holds as 0..127)
// of a song that is not the show, such as a MIDI take. The player then
// carries every gap's fractional sample exactly, so each event lands where a
// host places it on the song's tempo map; without it the player keeps the
// show's own arithmetic. The first record's byte decides.
constexpr uint8_t kExactClockFlag = 0x80;

// One planar event list inside the image.
struct EventList {
    const uint8_t* records = nullptr;  // plane 0 of record 0
    uint32_t count = 0;
};

// Counts and lists of one channel; a channel whose note count is 0 has nothing else.
struct ChannelLists {
    uint32_t noteCount = 0;
    EventList notes;
    EventList programs;
    EventList bends;
    EventList controllers[kSongControllerLists];
};

// What parsing records: pointers into the image, never copies.
struct SongLayout {
    uint32_t ticksPerBeat = 0;
    uint32_t ticksPerBeatScaled = 0;  // ticksPerBeat * 10000, the sequencer's divisor
    uint32_t lastTick = 0;
    const uint8_t* globalRecords = nullptr;
    uint32_t globalCount = 0;
    bool exactClock = false;  // kExactClockFlag in the first tempo record
    ChannelLists channels[kSongChannelCount];
    const uint8_t* globals = nullptr;
    uint32_t globalsSize = 0;
    const uint8_t* patchMap = nullptr;
    uint32_t patchMapSize = 0;
    const uint8_t* speechBlock = nullptr;  // null when the image has no usable speech block
    uint32_t speechSize = 0;
    const char* speechTexts[kSpeechTextSlots] = {};
    uint32_t parsedSize = 0;  // bytes read from the start of the image
};

// A one-line description of why an image was rejected.
struct SongParseError {
    char message[160] = {};
};

// Parses the image into layout. On failure the layout is unspecified and
// error names the fault.
bool parseSongImage(std::span<const uint8_t> image, SongLayout& layout, SongParseError& error);

// The shared one-space text every unused speech slot points at.
const char* blankSpeechText();

// Accessors for planar records. A list's planes are spaced by its own count;
// record points at the record's plane-0 byte.
inline uint32_t recordDelta(const uint8_t* record, uint32_t count) {
    return uint32_t{record[0]} | uint32_t{record[count]} << 8 | uint32_t{record[2 * count]} << 16;
}
inline uint8_t recordValue(const uint8_t* record, uint32_t count, uint32_t plane) {
    return record[plane * count];
}

inline uint32_t readLittleEndian32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Global (tempo and time signature) record i of count.
struct GlobalRecord {
    uint32_t delta;
    uint32_t microsecondsPerBeat;
    uint32_t numerator;
    uint32_t denominator;
    uint32_t unused;
};
GlobalRecord globalRecord(const uint8_t* records, uint32_t count, uint32_t index);

// Number of 32nd-note steps the step table has for this layout. For a layout
// that parsed it is at most kMaxStepCount, and the table's own 32-bit
// arithmetic gives the same count.
uint64_t stepCount(const SongLayout& layout);

}  // namespace song
