/*
 * Moves songs between images and the compiler's SongSource. readSongEvents decodes the header,
 * tempo records and planar event lists into absolute ticks and values. songImageFromFile accepts
 * either song text or an image. replaceBank splices the event part of one image onto the bank part
 * of another, with the globals size word as the cut.
 */
#include "song/SongEvents.h"

#include "song/SongCompile.h"
#include "song/SongImage.h"
#include "song/SongParser.h"
#include "song/SongWriter.h"

namespace song {

namespace {

// The globals pointer minus this gives the offset where the event part ends and the bank part
// begins.
constexpr size_t kSectionSizeBytes = 4;  // the u32 before the globals block

// Decodes a planar list: absolute ticks and the running values of its planes.
std::vector<EventSource> decodeList(const EventList& list, uint32_t values) {
    std::vector<EventSource> events(list.count);
    uint32_t tick = 0;
    uint8_t running[2] = {};
    for (uint32_t i = 0; i < list.count; ++i) {
        const uint8_t* record = list.records + i;
        tick += recordDelta(record, list.count);
        for (uint32_t plane = 0; plane < values; ++plane) {
            running[plane] = static_cast<uint8_t>(
                running[plane] + recordValue(record, list.count, kDeltaPlanes + plane));
        }
        events[i] = {tick, running[0], running[1], 0};
    }
    return events;
}

bool parseImage(std::span<const uint8_t> image, SongLayout& layout, std::string& error) {
    SongParseError parseError;
    if (parseSongImage(image, layout, parseError)) return true;
    error = std::string("not a song image: ") + parseError.message;
    return false;
}

}  // namespace

// Tempo records get absolute ticks. The exact-clock flag bit is kept out of the stored byte, since
// layout.exactClock carries it.
bool readSongEvents(std::span<const uint8_t> image, SongSource& song, std::string& error) {
    SongLayout layout;
    if (!parseImage(image, layout, error)) return false;
    song.ticksPerBeat = layout.ticksPerBeat;
    song.lastTick = layout.lastTick;
    song.globalRecords.clear();
    song.exactClock = layout.exactClock;
    uint32_t tick = 0;
    for (uint32_t i = 0; i < layout.globalCount; ++i) {
        const GlobalRecord record = globalRecord(layout.globalRecords, layout.globalCount, i);
        tick += record.delta;
        song.globalRecords.push_back(
            {tick, record.microsecondsPerBeat, static_cast<uint8_t>(record.numerator),
             static_cast<uint8_t>(record.denominator),
             static_cast<uint8_t>(record.unused & ~uint32_t{kExactClockFlag}), 0});
    }
    for (int c = 0; c < kChannels; ++c) {
        const ChannelLists& lists = layout.channels[c];
        ChannelSource& channel = song.channels[c];
        channel.notes = decodeList(lists.notes, 2);
        channel.programs = decodeList(lists.programs, 1);
        channel.bends = decodeList(lists.bends, 2);
        for (int k = 0; k < kControllers; ++k) {
            channel.controllers[k] = decodeList(lists.controllers[k], 1);
        }
    }
    return true;
}

// Text is tried first. Bytes are taken as an image only if it parses and the parse ends exactly at
// the file's end, so trailing bytes reject it.
bool songImageFromFile(const std::vector<uint8_t>& bytes, const std::string& fileName,
                       std::vector<uint8_t>& image, std::string& error) {
    SongSource song;
    std::string textError;
    if (compileSong(std::string(bytes.begin(), bytes.end()), fileName, song, image, textError)) {
        return true;
    }
    SongLayout layout;
    std::string imageError;
    if (parseImage(bytes, layout, imageError) && layout.parsedSize == bytes.size()) {
        image = bytes;
        return true;
    }
    // Say what was wrong with the kind of file it most looks like.
    const bool text = !bytes.empty() &&
                      (bytes[0] == '#' || bytes[0] == '\n' || (bytes[0] >= 'a' && bytes[0] <= 'z'));
    error = text ? textError : fileName + ": " + imageError;
    return false;
}

// The result is events' bytes up to its globals size word, then bank's bytes from its globals size
// word up to its parsed end. Bytes after bank's speech section are not copied.
bool replaceBank(std::span<const uint8_t> events, std::span<const uint8_t> bank,
                 std::vector<uint8_t>& image, std::string& error) {
    SongLayout eventLayout;
    SongLayout bankLayout;
    if (!parseImage(events, eventLayout, error) || !parseImage(bank, bankLayout, error)) {
        return false;
    }
    const size_t eventsEnd =
        static_cast<size_t>(eventLayout.globals - events.data()) - kSectionSizeBytes;
    const size_t bankStart =
        static_cast<size_t>(bankLayout.globals - bank.data()) - kSectionSizeBytes;
    image.assign(events.begin(), events.begin() + static_cast<ptrdiff_t>(eventsEnd));
    image.insert(image.end(), bank.begin() + static_cast<ptrdiff_t>(bankStart),
                 bank.begin() + static_cast<ptrdiff_t>(bankLayout.parsedSize));
    return true;
}

}  // namespace song
