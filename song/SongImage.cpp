/*
 * Parses and checks a song image in one forward pass. The layout is: three header u32s (ticks per
 * beat, last tick, tempo record count), the planar tempo records, the channels' event lists, then
 * the sized globals, patch map and speech sections. Each step bounds-checks through Reader and
 * stops at the first problem with one message. The pointers left in SongLayout point into the
 * image span, so they are valid only as long as the image is.
 */
#include "song/SongImage.h"

#include <cstdarg>
#include <cstdio>

#include "synth/Patch.h"

namespace song {

namespace {

// One step is a 32nd note, so a beat has eight.
constexpr uint32_t kStepsPerBeat = 8;  // 32nd notes
constexpr uint32_t kTicksPerBeatScale = 10000;
constexpr uint32_t kQuartersPerWhole = 4;
constexpr uint32_t kU32Size = 4;
constexpr uint32_t kSpeechOffsetsStart = 4;  // after the text count
constexpr uint8_t kMaxDataValue = 127;
// A patch starts with its voice and channel parameters, polyphony follows.
constexpr uint32_t kPatchParameterBytes = synth::kPatchMaxPolyphony;

// Every speech slot points here unless the image supplies a text for it.
const char kBlankText[] = " ";

// Indexed by list: 0 notes, 1 programs, 2 bends, 3 + k controller k + 1.
const char* const kListNames[] = {"note",         "program",      "bend",         "controller 1",
                                  "controller 2", "controller 3", "controller 4", "controller 5",
                                  "controller 6", "controller 7"};

// The message is cut to the buffer's size.
void fail(SongParseError& error, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(error.message, sizeof(error.message), format, args);
    va_end(args);
}

// Reads the image front to back; every step checks that it stays inside.
struct Reader {
    // offset is 64-bit so that an offset plus a size read from the image cannot wrap; readU32 and
    // skip only advance within the image, so remaining never underflows.
    std::span<const uint8_t> image;
    uint64_t offset = 0;

    uint64_t remaining() const { return image.size() - offset; }
    const uint8_t* here() const { return image.data() + offset; }
    bool readU32(uint32_t& value) {
        if (remaining() < kU32Size) return false;
        value = readLittleEndian32(here());
        offset += kU32Size;
        return true;
    }
    bool skip(uint64_t bytes) {
        if (remaining() < bytes) return false;
        offset += bytes;
        return true;
    }
};

// Reads a count, then that many records. The size is computed in 64 bits, so a count of four
// billion fails the skip instead of wrapping to a small size.
bool readList(Reader& reader, uint32_t recordSize, EventList& list, int channel, const char* name,
              SongParseError& error) {
    if (!reader.readU32(list.count)) {
        fail(error, "channel %d: the %s count lies past the end of the image (%zu bytes)", channel,
             name, reader.image.size());
        return false;
    }
    list.records = reader.here();
    if (!reader.skip(uint64_t{recordSize} * list.count)) {
        fail(error,
             "channel %d: %u %s records (%llu bytes at offset %llu) run past the end of the "
             "image (%zu bytes)",
             channel, list.count, name, static_cast<unsigned long long>(recordSize) * list.count,
             static_cast<unsigned long long>(reader.offset), reader.image.size());
        return false;
    }
    return true;
}

// The synth reads its event blocks as MIDI bytes: a running value of 128 or
// more would be taken for a status byte and put the reader out of step.
bool checkValues(const EventList& list, uint32_t valuePlanes, int channel, const char* name,
                 SongParseError& error) {
    for (uint32_t plane = 0; plane < valuePlanes; ++plane) {
        const uint8_t* values = list.records + (kDeltaPlanes + plane) * list.count;
        uint8_t running = 0;
        for (uint32_t i = 0; i < list.count; ++i) {
            running += values[i];
            if (running > kMaxDataValue) {
                fail(error, "channel %d: %s record %u carries the value %u; event data is 0 to 127",
                     channel, name, i, running);
                return false;
            }
        }
    }
    return true;
}

// A channel with no notes ends at its count: no program, bend or controller lists follow it. Value
// checks run only after every list is in range, so a size fault is reported before a value fault.
bool readChannel(Reader& reader, ChannelLists& lists, int channel, SongParseError& error) {
    if (!reader.readU32(lists.noteCount)) {
        fail(error, "channel %d: the note count lies past the end of the image (%zu bytes)",
             channel, reader.image.size());
        return false;
    }
    if (lists.noteCount == 0) return true;
    // The note count was read above; the list follows it directly.
    lists.notes = EventList{reader.here(), lists.noteCount};
    if (!reader.skip(uint64_t{kNoteRecordSize} * lists.noteCount)) {
        fail(error, "channel %d: %u note records run past the end of the image (%zu bytes)",
             channel, lists.noteCount, reader.image.size());
        return false;
    }
    if (!readList(reader, kProgramRecordSize, lists.programs, channel, kListNames[1], error)) {
        return false;
    }
    if (!readList(reader, kBendRecordSize, lists.bends, channel, kListNames[2], error)) {
        return false;
    }
    for (uint32_t k = 0; k < kSongControllerLists; ++k) {
        if (!readList(reader, kControllerRecordSize, lists.controllers[k], channel,
                      kListNames[3 + k], error)) {
            return false;
        }
    }
    bool valid =
        checkValues(lists.notes, kNoteRecordSize - kDeltaPlanes, channel, kListNames[0], error) &&
        checkValues(lists.programs, kProgramRecordSize - kDeltaPlanes, channel, kListNames[1],
                    error) &&
        checkValues(lists.bends, kBendRecordSize - kDeltaPlanes, channel, kListNames[2], error);
    for (uint32_t k = 0; valid && k < kSongControllerLists; ++k) {
        valid = checkValues(lists.controllers[k], kControllerRecordSize - kDeltaPlanes, channel,
                            kListNames[3 + k], error);
    }
    return valid;
}

// A block of size bytes preceded by its u32 size, within a limit.
bool readSection(Reader& reader, const char* name, uint32_t limit, const uint8_t*& block,
                 uint32_t& size, SongParseError& error) {
    if (!reader.readU32(size)) {
        fail(error, "the %s size lies past the end of the image (%zu bytes)", name,
             reader.image.size());
        return false;
    }
    if (size > limit) {
        fail(error, "the %s block is %u bytes, more than the %u allowed", name, size, limit);
        return false;
    }
    block = reader.here();
    if (!reader.skip(size)) {
        fail(error,
             "the %s block (%u bytes at offset %llu) runs past the end of the image (%zu "
             "bytes)",
             name, size, static_cast<unsigned long long>(reader.offset), reader.image.size());
        return false;
    }
    return true;
}

// A size of 0, or one above kMaxSpeechSize, is accepted with every slot blank and the block not
// consumed, so parsedSize ends after the size word. speechBlock then stays null, which
// readSongBank checks.
bool readSpeech(Reader& reader, SongLayout& layout, SongParseError& error) {
    for (const char*& text : layout.speechTexts) text = kBlankText;
    uint32_t size = 0;
    if (!reader.readU32(size)) {
        fail(error, "the speech size lies past the end of the image (%zu bytes)",
             reader.image.size());
        return false;
    }
    if (size == 0 || size > kMaxSpeechSize) return true;

    const uint8_t* block = reader.here();
    if (!reader.skip(size)) {
        fail(error, "the speech block (%u bytes) runs past the end of the image (%zu bytes)", size,
             reader.image.size());
        return false;
    }
    if (size < kSpeechOffsetsStart) {
        fail(error, "the speech block (%u bytes) is too short for its text count", size);
        return false;
    }
    const uint32_t announced = readLittleEndian32(block);
    // Only as many texts as the player has slots for are used.
    const uint32_t texts = announced < kSpeechTextSlots ? announced : kSpeechTextSlots;
    // 64-bit sum: four bytes of count plus four per used text must fit the block.
    if (kSpeechOffsetsStart + uint64_t{kU32Size} * texts > size) {
        fail(error, "the speech block (%u bytes) is too short for the offsets of %u texts", size,
             texts);
        return false;
    }
    for (uint32_t i = 0; i < texts; ++i) {
        const uint32_t offset = readLittleEndian32(block + kSpeechOffsetsStart + kU32Size * i);
        // The speech voice reads up to the terminating zero byte: it must lie in the block.
        uint32_t end = offset;
        while (end < size && block[end] != 0) ++end;
        // The scan stops at size, so a text running to the block's end fails. With size 20 and
        // offset 15, nonzero bytes 15 to 19 leave end at 20.
        if (offset >= size || end >= size) {
            fail(error,
                 "speech text %u (offset %u) does not end inside the speech block (%u bytes)", i,
                 offset, size);
            return false;
        }
        layout.speechTexts[i] = reinterpret_cast<const char*>(block + offset);
    }
    layout.speechBlock = block;
    layout.speechSize = size;
    return true;
}

// Patch and global parameter bytes are 7-bit like event data: the units
// size their lines and keep their filters stable for 0..127 (plus modulation
// up to 128), so a larger byte would index past a line or make a filter
// blow up. Only the patches the song can select are read, so only they are
// checked: program 0 (every channel's program until it changes) and every
// program a program list sets.
bool checkPatches(const SongLayout& layout, SongParseError& error) {
    bool selected[kMaxDataValue + 1] = {};
    selected[0] = true;
    for (const ChannelLists& lists : layout.channels) {
        const EventList& programs = lists.programs;
        uint8_t running = 0;
        for (uint32_t i = 0; i < programs.count; ++i) {
            running += recordValue(programs.records + i, programs.count, kDeltaPlanes);
            selected[running] = true;  // 0..127: the values were checked before
        }
    }
    const synth::PatchMap map{layout.patchMap, layout.patchMapSize};
    for (uint32_t program = 0; program <= kMaxDataValue; ++program) {
        const synth::Patch patch = map.patch(static_cast<int32_t>(program));
        if (!selected[program] || !patch.valid()) continue;
        for (uint32_t byte = 0; byte < kPatchParameterBytes; ++byte) {
            if (patch.bytes[byte] > kMaxDataValue) {
                fail(error,
                     "the patch of program %u: parameter byte %u is %u; patch parameters are 0 to "
                     "127",
                     program, byte, patch.bytes[byte]);
                return false;
            }
        }
    }
    return true;
}

// Only the named global bytes are tested; bytes beyond kGlobalParamCount are not.
bool checkGlobals(const SongLayout& layout, SongParseError& error) {
    const uint32_t used = layout.globalsSize < synth::kGlobalParamCount
                              ? layout.globalsSize
                              : static_cast<uint32_t>(synth::kGlobalParamCount);
    for (uint32_t byte = 0; byte < used; ++byte) {
        if (layout.globals[byte] > kMaxDataValue) {
            fail(error, "global parameter byte %u is %u; global parameters are 0 to 127", byte,
                 layout.globals[byte]);
            return false;
        }
    }
    return true;
}

// Ticks add in 64 bits, so no sum of deltas can wrap below the last tick.
bool checkGlobalRecords(const SongLayout& layout, SongParseError& error) {
    uint64_t tick = 0;
    for (uint32_t i = 0; i < layout.globalCount; ++i) {
        const GlobalRecord record = globalRecord(layout.globalRecords, layout.globalCount, i);
        // The step table counts the steps after the last record up to the last tick.
        tick += record.delta;
        if (tick > layout.lastTick) {
            fail(error, "global record %u: tick %llu lies past the last tick %u", i,
                 static_cast<unsigned long long>(tick), layout.lastTick);
            return false;
        }
        if (record.microsecondsPerBeat == 0 ||
            record.microsecondsPerBeat > kMaxMicrosecondsPerBeat) {
            fail(error, "global record %u: tempo %u microseconds per beat; it must be 1 to %u", i,
                 record.microsecondsPerBeat, kMaxMicrosecondsPerBeat);
            return false;
        }
        // The position counters divide by the quarters per bar, which must be at least 1.
        if (record.denominator == 0 || record.numerator * kQuartersPerWhole < record.denominator) {
            fail(error, "global record %u: time signature %u/%u has no whole quarter note per bar",
                 i, record.numerator, record.denominator);
            return false;
        }
    }
    return true;
}

}  // namespace

const char* blankSpeechText() {
    return kBlankText;
}

// The records are planar: the delta planes first, then each record's tempo as four contiguous
// bytes, then numerator, denominator and spare byte planes, each count long. With count 3, record
// 1's tempo starts 4 bytes into the tempo area.
GlobalRecord globalRecord(const uint8_t* records, uint32_t count, uint32_t index) {
    const uint8_t* values = records + kDeltaPlanes * count;
    const uint8_t* bytes = records + (kDeltaPlanes + kU32Size) * count;
    return GlobalRecord{
        recordDelta(records + index, count),
        readLittleEndian32(values + kU32Size * index),
        bytes[index],
        bytes[count + index],
        bytes[2 * count + index],
    };
}

// Each delta is converted to steps on its own with integer division, then the rest up to the last
// tick, plus one. With 96 ticks per beat, one record of delta 96 and last tick 192, that is 8 + 1
// + 8 = 17.
uint64_t stepCount(const SongLayout& layout) {
    uint64_t steps = 0;
    uint64_t tick = 0;
    for (uint32_t i = 0; i < layout.globalCount; ++i) {
        const uint64_t delta = recordDelta(layout.globalRecords + i, layout.globalCount);
        steps += delta * kStepsPerBeat / layout.ticksPerBeat;
        tick += delta;
    }
    // The records lie at or before the last tick (checked before this is used).
    const uint64_t rest = layout.lastTick >= tick ? layout.lastTick - tick : 0;
    return steps + 1 + rest * kStepsPerBeat / layout.ticksPerBeat;
}

// The order matters: ticks per beat is nonzero before stepCount divides by it, the tempo records
// lie within the last tick before stepCount subtracts, and the event values are capped before
// checkPatches indexes by program. The globals and patch map checks run only after both sections
// are read.
bool parseSongImage(std::span<const uint8_t> image, SongLayout& layout, SongParseError& error) {
    layout = SongLayout{};
    error = SongParseError{};
    Reader reader{image};

    if (image.size() < kSongHeaderSize) {
        fail(error, "the %u-byte header runs past the end of the image (%zu bytes)",
             kSongHeaderSize, image.size());
        return false;
    }
    reader.readU32(layout.ticksPerBeat);
    reader.readU32(layout.lastTick);
    reader.readU32(layout.globalCount);
    if (layout.ticksPerBeat == 0 || layout.ticksPerBeat > kMaxTicksPerBeat) {
        fail(error, "ticks per beat is %u; it must be 1 to %u", layout.ticksPerBeat,
             kMaxTicksPerBeat);
        return false;
    }
    // With 96 ticks per beat this gives 960000.
    layout.ticksPerBeatScaled = layout.ticksPerBeat * kTicksPerBeatScale;

    layout.globalRecords = reader.here();
    if (!reader.skip(uint64_t{kGlobalRecordSize} * layout.globalCount)) {
        fail(error, "%u global records run past the end of the image (%zu bytes)",
             layout.globalCount, image.size());
        return false;
    }
    if (layout.lastTick > kMaxLastTick) {
        fail(error, "last tick %u is beyond the largest the step table holds, %u", layout.lastTick,
             kMaxLastTick);
        return false;
    }
    if (!checkGlobalRecords(layout, error)) return false;
    // Only the first tempo record's spare byte carries the flag.
    layout.exactClock =
        layout.globalCount > 0 &&
        (globalRecord(layout.globalRecords, layout.globalCount, 0).unused & kExactClockFlag) != 0;
    const uint64_t steps = stepCount(layout);
    if (steps > kMaxStepCount) {
        fail(error, "last tick %u needs a step table of %llu entries, more than the %u allowed",
             layout.lastTick, static_cast<unsigned long long>(steps), kMaxStepCount);
        return false;
    }

    for (uint32_t c = 0; c < kSongChannelCount; ++c) {
        if (!readChannel(reader, layout.channels[c], static_cast<int>(c), error)) return false;
    }
    if (!readSection(reader, "globals", kMaxGlobalsSize, layout.globals, layout.globalsSize,
                     error)) {
        return false;
    }
    if (!readSection(reader, "patch map", kMaxPatchMapSize, layout.patchMap, layout.patchMapSize,
                     error)) {
        return false;
    }
    if (!checkGlobals(layout, error) || !checkPatches(layout, error)) return false;
    if (!readSpeech(reader, layout, error)) return false;
    // Where the speech section ended, which songImageFromFile and replaceBank use as the image's
    // end.
    layout.parsedSize = static_cast<uint32_t>(reader.offset);
    return true;
}

}  // namespace song
