/*
 * Compiles a parsed SongSource into the flat byte image the player reads, in a fixed order: ticks
 * per beat and last tick, the tempo records, each channel's event lists, then the globals, patch
 * map and speech blocks. writeSongImage drives it and sorts the song's own lists in place, so a
 * caller can read the compiled event order back from the song it passed. putList stores an event
 * list as three tick-delta byte planes followed by one plane per value byte. patchSize and
 * speechBlockSize give the block sizes that the offsets and size words written ahead of the data
 * must match. The first limit that is broken stops the write with a message in error, leaving the
 * image partly written.
 */
#include "song/SongWriter.h"

#include <algorithm>

#include "song/SongImage.h"
#include "synth/Patch.h"

namespace song {

namespace {

// A gap of up to 16777215 ticks fits in three bytes; a gap of 70000 (0x011170) is stored as 0x70,
// 0x11 and 0x01, one byte in each plane.
constexpr uint32_t kMaxDelta = 0xFFFFFF;  // three delta planes
// Parameters, polyphony and entry count come before the modulation entries.
constexpr uint32_t kPatchHeaderSize = synth::kPatchModEntries;
constexpr uint32_t kModEntrySize = synth::kModEntrySize;
// The entry count is written as a single byte, so 255 is the most it can hold.
constexpr uint32_t kMaxModEntries = 255;

// Little-endian: 0x01020304 is written as 04 03 02 01.
void put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Writes records as planes: three delta planes, then one plane per value,
// each holding the difference to the previous record's value modulo 256.
bool putList(std::vector<uint8_t>& out, const std::vector<EventSource>& events, int values,
             bool withCount, const std::string& what, std::string& error) {
    const auto count = static_cast<uint32_t>(events.size());
    if (withCount) put32(out, count);
    std::vector<uint32_t> deltas(count);
    uint32_t previous = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // The lists are sorted before they get here, so ticks never decrease; a lower tick would
        // wrap to a huge delta and fail the 24-bit check.
        deltas[i] = events[i].tick - previous;
        if (deltas[i] > kMaxDelta) {
            error = what + ": the gap before the event of line " + std::to_string(events[i].line) +
                    " is " + std::to_string(deltas[i]) + " ticks, more than 24 bits hold";
            return false;
        }
        previous = events[i].tick;
    }
    // All low bytes come first, then all middle bytes, then all high bytes.
    for (int plane = 0; plane < 3; ++plane) {
        for (uint32_t delta : deltas) out.push_back(static_cast<uint8_t>(delta >> (8 * plane)));
    }
    for (int plane = 0; plane < values; ++plane) {
        // Each plane restarts from 0, so the notes 60, 64, 62 are stored as 60, 4, 254.
        uint8_t running = 0;
        for (const EventSource& event : events) {
            // Plane 0 takes a and every later plane takes b, so values above 2 would only repeat
            // b.
            const uint8_t value = plane == 0 ? event.a : event.b;
            out.push_back(static_cast<uint8_t>(value - running));
            running = value;
        }
    }
    return true;
}

void sortByTime(std::vector<EventSource>& events) {
    std::stable_sort(events.begin(), events.end(),
                     [](const EventSource& a, const EventSource& b) { return a.tick < b.tick; });
}

// A note-off sorts before a note-on of the same tick, so a note can end and
// start again on one tick without the off releasing the new note.
void sortNotes(std::vector<EventSource>& notes) {
    std::stable_sort(notes.begin(), notes.end(), [](const EventSource& a, const EventSource& b) {
        if (a.tick != b.tick) return a.tick < b.tick;
        // An off (b == 0) compares as true and so sorts first; the stable sort keeps source order
        // among events of the same tick and kind.
        return (a.b == 0) > (b.b == 0);
    });
}

}  // namespace

uint32_t patchSize(const PatchSource& patch) {
    return kPatchHeaderSize + kModEntrySize * static_cast<uint32_t>(patch.mods.size());
}

// A count word, one offset word per text, and each text with its terminating zero; the texts "hi"
// and "yes" take 4 + 8 + 3 + 4 = 19 bytes.
uint32_t speechBlockSize(const SongSource& song) {
    if (song.speech.empty()) return 0;
    uint32_t size = 4 + 4 * static_cast<uint32_t>(song.speech.size());
    for (const std::string& text : song.speech) size += static_cast<uint32_t>(text.size()) + 1;
    return size;
}

// Sorts the song's tempo records and event lists in place, not a copy.
bool writeSongImage(SongSource& song, std::vector<uint8_t>& image, std::string& error) {
    image.clear();
    put32(image, song.ticksPerBeat);
    put32(image, song.lastTick);

    // Tempo records: delta planes, then u32 values (not planar), then one plane each.
    std::stable_sort(
        song.globalRecords.begin(), song.globalRecords.end(),
        [](const GlobalRecordSource& a, const GlobalRecordSource& b) { return a.tick < b.tick; });
    // The exact clock lives in the tempo records: a song without one gets the
    // record the player starts with (120 beats per minute, 4/4).
    std::vector<GlobalRecordSource> records = song.globalRecords;
    // The flag needs a record's spare byte to live in, so a default record is added to the copy
    // that is written, never to the song.
    if (song.exactClock && records.empty()) records.emplace_back();
    put32(image, static_cast<uint32_t>(records.size()));
    std::vector<EventSource> tempoTimes;
    for (const GlobalRecordSource& record : records) {
        tempoTimes.push_back({record.tick, 0, 0, record.line});
    }
    std::vector<uint8_t> tempoPlanes;
    // Zero value planes, so only the delta planes are written; the count went out just above, so
    // withCount is false.
    if (!putList(tempoPlanes, tempoTimes, 0, false, "tempo records", error)) return false;
    image.insert(image.end(), tempoPlanes.begin(), tempoPlanes.end());
    for (const GlobalRecordSource& record : records) put32(image, record.microsecondsPerBeat);
    for (const GlobalRecordSource& record : records) image.push_back(record.numerator);
    for (const GlobalRecordSource& record : records) image.push_back(record.denominator);
    const uint8_t clock = song.exactClock ? kExactClockFlag : 0;
    // The spare values stay below 128, so OR-ing in the flag keeps both readable.
    for (const GlobalRecordSource& record : records)
        image.push_back(static_cast<uint8_t>(record.unused | clock));

    for (int c = 0; c < kChannels; ++c) {
        ChannelSource& channel = song.channels[c];
        const std::string name = "channel " + std::to_string(c);
        sortNotes(channel.notes);
        sortByTime(channel.programs);
        sortByTime(channel.bends);
        for (auto& list : channel.controllers) sortByTime(list);
        // An empty channel gets only a zero count word and no lists after it, so any programs,
        // bends or controllers it has could not be stored.
        if (channel.notes.empty()) {
            bool other = !channel.programs.empty() || !channel.bends.empty();
            for (const auto& list : channel.controllers) other = other || !list.empty();
            if (other) {
                error = name + " has events but no notes; a channel without notes stores nothing";
                return false;
            }
            put32(image, 0);
            continue;
        }
        // The per-channel order is notes, programs, bends, then controllers 1 and up, each list
        // with its own count word.
        if (!putList(image, channel.notes, 2, true, name + " notes", error)) return false;
        if (!putList(image, channel.programs, 1, true, name + " programs", error)) return false;
        if (!putList(image, channel.bends, 2, true, name + " bends", error)) return false;
        for (int k = 0; k < kControllers; ++k) {
            if (!putList(image, channel.controllers[k], 1, true,
                         name + " controller " + std::to_string(k + 1), error)) {
                return false;
            }
        }
    }

    if (song.globals.size() > kMaxGlobalsSize) {
        error = "the globals block has " + std::to_string(song.globals.size()) +
                " bytes, more than the " + std::to_string(kMaxGlobalsSize) + " allowed";
        return false;
    }
    put32(image, static_cast<uint32_t>(song.globals.size()));
    image.insert(image.end(), song.globals.begin(), song.globals.end());

    // Patch map: one offset per program, then the patches in program order.
    uint32_t mapSize = 4 * static_cast<uint32_t>(song.patches.size());
    for (const PatchSource& patch : song.patches) {
        if (patch.mods.size() > kMaxModEntries) {
            error = "patch '" + patch.name + "' has more than 255 modulation entries";
            return false;
        }
        mapSize += patchSize(patch);
    }
    // The size covers the offset table as well as every patch.
    if (mapSize > kMaxPatchMapSize) {
        error = "the patch map has " + std::to_string(mapSize) + " bytes, more than allowed";
        return false;
    }
    put32(image, mapSize);
    // Offsets count from the start of the map, where the table begins; with two patches of S and T
    // bytes the offsets are 8 and 8 + S.
    uint32_t offset = 4 * static_cast<uint32_t>(song.patches.size());
    for (const PatchSource& patch : song.patches) {
        put32(image, offset);
        offset += patchSize(patch);
    }
    // Written in the order the synth reads them: parameters, polyphony, entry count, entries.
    static_assert(synth::kPatchVoiceParams == 0 && synth::kPatchMaxPolyphony == kPatchParams &&
                  synth::kPatchModCount == kPatchParams + 1 &&
                  synth::kPatchModEntries == kPatchParams + 2);
    for (const PatchSource& patch : song.patches) {
        image.insert(image.end(), patch.params.begin(), patch.params.end());
        image.push_back(patch.polyphony);
        image.push_back(static_cast<uint8_t>(patch.mods.size()));
        for (const ModEntrySource& entry : patch.mods) {
            image.push_back(entry.source);
            image.push_back(entry.amount);
            image.push_back(entry.destination);
        }
    }

    const uint32_t speechSize = speechBlockSize(song);
    if (speechSize > kMaxSpeechSize) {
        error = "the speech block has " + std::to_string(speechSize) + " bytes, more than the " +
                std::to_string(kMaxSpeechSize) + " allowed";
        return false;
    }
    put32(image, speechSize);
    if (speechSize > 0) {
        put32(image, static_cast<uint32_t>(song.speech.size()));
        // Text offsets count from the count word, matching the layout that speechBlockSize
        // measured.
        uint32_t textOffset = 4 + 4 * static_cast<uint32_t>(song.speech.size());
        for (const std::string& text : song.speech) {
            put32(image, textOffset);
            textOffset += static_cast<uint32_t>(text.size()) + 1;
        }
        for (const std::string& text : song.speech) {
            image.insert(image.end(), text.begin(), text.end());
            image.push_back(0);
        }
    }
    return true;
}

}  // namespace song
