/*
 * Reads a Standard MIDI File into a MidiFile and writes one back out, with small helpers that
 * build meta and channel events. readMidiFile checks the header, then hands each MTrk chunk to
 * readTrack, which turns delta times into absolute ticks and passes meta events to readMeta. All
 * three share one Reader, which holds the read position and keeps only the first error, so the
 * caller reports it once at the end. writeMidiFile goes the other way: it turns absolute ticks
 * back into deltas, uses running status and adds its own end-of-track event to each track.
 */
#include "song/MidiFile.h"

#include <algorithm>
#include <string_view>

namespace song {

namespace {

constexpr uint32_t kHeaderLength = 6;
constexpr uint32_t kChunkHeaderSize = 8;
constexpr uint16_t kSmpteDivision = 0x8000;
// Each byte gives 7 bits, so four bytes reach 28 bits, which is the width of kMaxMidiTick.
constexpr int kMaxQuantityBytes = 4;  // a variable-length quantity holds 28 bits
constexpr uint8_t kSysexStart = 0xF0;
constexpr uint8_t kSysexContinue = 0xF7;
constexpr uint32_t kMaxTempo = 0xFFFFFF;
// Every time signature written gets this value as its MIDI clocks per metronome click.
constexpr uint8_t kDefaultClocksPerClick = 24;

// Where reading stands, and the one-line error it may end with.
class Reader {
  public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t position() const { return position_; }
    size_t left() const { return bytes_.size() - position_; }
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

    // Only the first failure is kept, so a later message never hides the cause. It returns false
    // so callers can write "return in.fail(...)".
    bool fail(size_t offset, const std::string& what) {
        if (error_.empty()) error_ = "byte " + std::to_string(offset) + ": " + what;
        return false;
    }

    // byte, peek, take, skip and bigEndian never check bounds themselves, so each read must follow
    // a need call or an explicit length test against the track end.
    bool need(size_t count, const char* what) {
        if (count <= left()) return true;
        return fail(position_, std::string("the file is cut short in ") + what);
    }

    uint8_t byte() { return bytes_[position_++]; }
    uint8_t peek() const { return bytes_[position_]; }
    void skip(size_t count) { position_ += count; }
    std::span<const uint8_t> take(size_t count) {
        const std::span<const uint8_t> part = bytes_.subspan(position_, count);
        position_ += count;
        return part;
    }

    uint32_t bigEndian(int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) value = value << 8 | byte();
        return value;
    }

    // A variable-length quantity that must end before limit.
    bool quantity(size_t limit, const char* what, uint32_t& value) {
        const size_t start = position_;
        value = 0;
        for (int i = 0; i < kMaxQuantityBytes; ++i) {
            if (position_ >= limit)
                return fail(position_, std::string("the track ends inside ") + what);
            const uint8_t b = byte();
            value = value << 7 | (b & 0x7F);
            if ((b & 0x80) == 0) return true;
        }
        return fail(start, std::string(what) + " is longer than 4 bytes");
    }

  private:
    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
    std::string error_;
};

// start is the offset of the 0xFF byte, and errors point there. The meta type byte has already
// been skipped.
bool readMeta(Reader& in, size_t end, uint32_t tick, size_t start, MidiTrack& track) {
    if (in.position() >= end) return in.fail(in.position(), "the track ends inside a meta event");
    const uint8_t type = in.byte();
    uint32_t length = 0;
    if (!in.quantity(end, "a meta event's length", length)) return false;
    // Comparing against the space left, rather than adding length to the position, keeps a huge
    // length from wrapping around.
    if (length > end - in.position()) {
        return in.fail(start, "a meta event's length of " + std::to_string(length) +
                                  " bytes runs past the end of its track");
    }
    const std::span<const uint8_t> data = in.take(length);
    MidiEvent event;
    event.tick = tick;
    event.status = kMidiMeta;
    event.data1 = type;
    event.payload.assign(data.begin(), data.end());
    event.offset = static_cast<uint32_t>(start);
    if (type == kMetaTempo) {
        if (length != 3) return in.fail(start, "a tempo event needs 3 bytes");
        // The tempo is read from the event before it is stored, so a 0 tempo is rejected here and
        // never reaches the track.
        if (midiTempoValue(event) == 0) return in.fail(start, "a tempo of 0 microseconds per beat");
    }
    // The length test must come before the data[1] read on the next condition, or a short payload
    // would be read past its end.
    if (type == kMetaTimeSignature && length != 4) {
        return in.fail(start, "a time signature event needs 4 bytes");
    }
    if (type == kMetaTimeSignature && data[1] > 7) {
        return in.fail(start, "a time signature's denominator of 2^" + std::to_string(data[1]) +
                                  " is beyond a 128th note");
    }
    track.events.push_back(std::move(event));
    return true;
}

bool readTrack(Reader& in, size_t end, MidiTrack& track) {
    uint32_t tick = 0;
    uint8_t runningStatus = 0;
    while (in.position() < end) {
        uint32_t delta = 0;
        const size_t deltaStart = in.position();
        if (!in.quantity(end, "a delta time", delta)) return false;
        // Written as a subtraction so the test cannot overflow; tick stays at or below
        // kMaxMidiTick the whole time.
        if (delta > kMaxMidiTick - tick) {
            return in.fail(deltaStart, "a delta time of " + std::to_string(delta) +
                                           " ticks takes the track past " +
                                           std::to_string(kMaxMidiTick) + " ticks");
        }
        tick += delta;
        const size_t start = in.position();
        if (start >= end) return in.fail(start, "the track ends after a delta time");
        uint8_t status = in.peek();
        if (status == kMidiMeta) {
            in.skip(1);
            if (!readMeta(in, end, tick, start, track)) return false;
            // Reading stops at the first end-of-track event, and its tick becomes the track's end.
            // The skip after the loop passes over any bytes left in the chunk.
            if (track.events.back().data1 == kMetaEndOfTrack) {
                track.events.pop_back();  // the writer adds its own
                track.endTick = tick;
                break;
            }
            continue;
        }
        // Both system-exclusive forms are checked for length and then dropped, so they leave no
        // event behind.
        if (status == kSysexStart || status == kSysexContinue) {
            in.skip(1);
            uint32_t length = 0;
            if (!in.quantity(end, "a system-exclusive length", length)) return false;
            if (length > end - in.position()) {
                return in.fail(start, "a system-exclusive event runs past the end of its track");
            }
            in.skip(length);
            continue;
        }
        // 0xF1 to 0xFE are refused here. 0xFF, 0xF0 and 0xF7 were handled above.
        if (status > kSysexStart) {
            return in.fail(
                start, "status byte " + std::to_string(status) + " does not belong in a MIDI file");
        }
        // A status byte is consumed and remembered. A data byte in its place is left unread, so it
        // becomes data1 of a message that repeats the last status.
        if (status & 0x80) {
            in.skip(1);
            runningStatus = status;
        } else if (runningStatus == 0) {
            return in.fail(start, "a data byte with no status before it to repeat");
        } else {
            status = runningStatus;
        }
        const int count = midiDataBytes(status);
        if (end - in.position() < static_cast<size_t>(count)) {
            return in.fail(start, "the track ends inside a channel message");
        }
        MidiEvent event;
        event.tick = tick;
        event.status = status;
        event.offset = static_cast<uint32_t>(start);
        event.data1 = in.byte();
        if (count == 2) event.data2 = in.byte();
        // data2 stays 0 for one-byte messages, so this one test covers both data bytes.
        if ((event.data1 | event.data2) & 0x80) {
            return in.fail(start, "a channel message has a data byte above 127");
        }
        track.events.push_back(std::move(event));
    }
    // Reached only when there is no end-of-track event, so the track ends at the tick of its last
    // event.
    track.endTick = tick;
    in.skip(end - in.position());
    return true;
}

void putBigEndian(std::vector<uint8_t>& out, uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Groups are collected low-order first and written high-order first, with the continuation bit on
// every byte but the last. 128 gives groups 0 and 1, written as 0x81 0x00. 0 is written as a
// single 0x00.
void putQuantity(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t groups[kMaxQuantityBytes + 1];
    int count = 0;
    do {
        groups[count++] = static_cast<uint8_t>(value & 0x7F);
        value >>= 7;
    } while (value != 0 && count < kMaxQuantityBytes + 1);
    while (count > 1) out.push_back(groups[--count] | 0x80);
    out.push_back(groups[0]);
}

void putChunkHeader(std::vector<uint8_t>& out, const char* type, uint32_t length) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(type[i]));
    putBigEndian(out, length, 4);
}

}  // namespace

// Program change and channel pressure carry one data byte. Every other kind is treated as carrying
// two.
int midiDataBytes(uint8_t status) {
    const uint8_t kind = status & 0xF0;
    return kind == kMidiProgram || kind == kMidiChannelPressure ? 1 : 2;
}

bool readMidiFile(std::span<const uint8_t> bytes, MidiFile& file, std::string& error) {
    file = MidiFile{};
    Reader in(bytes);
    // A file that is plainly something else is told so, however short.
    constexpr std::string_view kMagic = "MThd";
    const size_t head = std::min(bytes.size(), kMagic.size());
    if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head),
                    kMagic.begin()) ||
        bytes.empty()) {
        error = "byte 0: not a Standard MIDI File (it does not start with MThd)";
        return false;
    }
    if (!in.need(kChunkHeaderSize, "the header chunk")) {
        error = in.error();
        return false;
    }
    const std::span<const uint8_t> type = in.take(4);
    if (!std::equal(type.begin(), type.end(), "MThd")) {
        error = "byte 0: not a Standard MIDI File (it does not start with MThd)";
        return false;
    }
    const uint32_t headerLength = in.bigEndian(4);
    if (headerLength < kHeaderLength) {
        error = "byte 4: the header chunk is " + std::to_string(headerLength) +
                " bytes long, at least 6 expected";
        return false;
    }
    // This test comes after the 8-byte chunk header is known to be present, and headerLength is at
    // least 6, so the three 2-byte fields read next lie inside the file.
    if (headerLength > in.left()) {
        in.fail(4, "the header chunk's length runs past the end of the file");
        error = in.error();
        return false;
    }
    const uint32_t format = in.bigEndian(2);
    const uint32_t trackCount = in.bigEndian(2);
    const uint32_t division = in.bigEndian(2);
    // Header bytes beyond the six known fields are skipped.
    in.skip(headerLength - kHeaderLength);
    if (format > 1) {
        error = "byte 8: format " + std::to_string(format) +
                " (independent songs) is not read; export format 0 or 1";
        return false;
    }
    if (division & kSmpteDivision) {
        error = "byte 12: the division counts SMPTE frames; export with ticks per quarter note";
        return false;
    }
    if (division == 0) {
        error = "byte 12: a division of 0 ticks per quarter note";
        return false;
    }
    if (format == 0 && trackCount != 1) {
        error = "byte 10: a format 0 file has " + std::to_string(trackCount) +
                " tracks, exactly 1 expected";
        return false;
    }
    file.format = static_cast<uint16_t>(format);
    file.division = static_cast<uint16_t>(division);

    // Only MTrk chunks count toward trackCount. Other chunks are skipped without counting. Any
    // failure breaks the loop, and the stored error is reported once at the end.
    while (file.tracks.size() < trackCount) {
        const size_t chunkStart = in.position();
        if (!in.need(kChunkHeaderSize, "a chunk header")) break;
        const std::span<const uint8_t> chunkType = in.take(4);
        const uint32_t length = in.bigEndian(4);
        if (length > in.left()) {
            in.fail(chunkStart, "a chunk's length of " + std::to_string(length) +
                                    " bytes runs past the end of the file");
            break;
        }
        if (!std::equal(chunkType.begin(), chunkType.end(), "MTrk")) {
            in.skip(length);  // chunks of other kinds are for other readers
            continue;
        }
        file.tracks.emplace_back();
        file.tracks.back().offset = static_cast<uint32_t>(chunkStart);
        // readTrack is given the chunk's own end, which the length test above keeps inside the
        // file.
        if (!readTrack(in, in.position() + length, file.tracks.back())) break;
    }
    // Track chunks beyond the header's count would be dropped unheard.
    size_t extraTracks = 0;
    size_t firstExtra = 0;
    // Scans the rest of the file for more MTrk chunks, recording where the first one starts. It
    // stops quietly at a chunk whose length overruns the file, or when fewer than 8 bytes are
    // left.
    while (!in.failed() && in.left() >= kChunkHeaderSize) {
        const size_t chunkStart = in.position();
        const std::span<const uint8_t> chunkType = in.take(4);
        const uint32_t length = in.bigEndian(4);
        if (std::equal(chunkType.begin(), chunkType.end(), "MTrk") && extraTracks++ == 0) {
            firstExtra = chunkStart;
        }
        if (length > in.left()) break;
        in.skip(length);
    }
    if (extraTracks > 0) {
        in.fail(firstExtra, "the header announces " + std::to_string(trackCount) +
                                (trackCount == 1 ? " track" : " tracks") + ", the file holds " +
                                std::to_string(trackCount + extraTracks) +
                                "; fix the header's count (bytes 10-11)");
    }
    // Skipped if an error is already stored, so a cut-short track is reported by its own message
    // and not by this count.
    if (!in.failed() && file.tracks.size() < trackCount) {
        in.fail(in.position(), "the file is cut short: its header announces " +
                                   std::to_string(trackCount) + " tracks, it holds " +
                                   std::to_string(file.tracks.size()));
    }
    if (in.failed()) {
        error = in.error();
        return false;
    }
    return true;
}

std::vector<uint8_t> writeMidiFile(const MidiFile& file) {
    std::vector<uint8_t> out;
    // The header length is always 6, since the format, track count and division fields are the
    // only ones written.
    putChunkHeader(out, "MThd", kHeaderLength);
    putBigEndian(out, file.format, 2);
    putBigEndian(out, static_cast<uint32_t>(file.tracks.size()), 2);
    putBigEndian(out, file.division, 2);
    for (const MidiTrack& track : file.tracks) {
        // The chunk length is known only after the body is built, so the body is assembled
        // separately and appended after its header.
        std::vector<uint8_t> body;
        uint32_t tick = 0;
        uint8_t runningStatus = 0;
        for (const MidiEvent& event : track.events) {
            // Deltas are taken from the previous event's tick, starting at 0. This is why events
            // must be in tick order.
            putQuantity(body, event.tick - tick);
            tick = event.tick;
            // Meta events are written in full with their payload length. They leave runningStatus
            // as it was.
            if (event.status == kMidiMeta) {
                body.push_back(kMidiMeta);
                body.push_back(event.data1);
                putQuantity(body, static_cast<uint32_t>(event.payload.size()));
                body.insert(body.end(), event.payload.begin(), event.payload.end());
                continue;
            }
            // The status byte is left out when it repeats the previous channel message's status.
            if (event.status != runningStatus) body.push_back(event.status);
            runningStatus = event.status;
            body.push_back(event.data1);
            if (midiDataBytes(event.status) == 2) body.push_back(event.data2);
        }
        // The end-of-track event goes at the later of endTick and the last event's tick, so an
        // endTick earlier than the events cannot move it back.
        putQuantity(body, std::max(track.endTick, tick) - tick);
        body.insert(body.end(), {kMidiMeta, kMetaEndOfTrack, 0});
        putChunkHeader(out, "MTrk", static_cast<uint32_t>(body.size()));
        out.insert(out.end(), body.begin(), body.end());
    }
    return out;
}

MidiEvent midiTempo(uint32_t tick, uint32_t microsecondsPerQuarter) {
    // The tempo is capped at 24 bits and written high byte first: 500000 is 0x07A120, written as
    // 07 A1 20.
    const uint32_t value = std::min(microsecondsPerQuarter, kMaxTempo);
    return midiText(
        tick, kMetaTempo,
        {static_cast<char>(value >> 16), static_cast<char>(value >> 8), static_cast<char>(value)});
}

MidiEvent midiTimeSignature(uint32_t tick, uint8_t numerator, uint8_t denominator,
                            uint8_t thirtySecondsPerQuarter) {
    uint8_t power = 0;
    while ((1u << power) < denominator && power < 7) ++power;
    return midiText(
        tick, kMetaTimeSignature,
        {static_cast<char>(numerator), static_cast<char>(power),
         static_cast<char>(kDefaultClocksPerClick), static_cast<char>(thirtySecondsPerQuarter)});
}

MidiEvent midiText(uint32_t tick, uint8_t type, const std::string& text) {
    MidiEvent event;
    event.tick = tick;
    event.status = kMidiMeta;
    event.data1 = type;
    event.payload = text;
    return event;
}

MidiEvent midiMessage(uint32_t tick, uint8_t status, uint8_t data1, uint8_t data2) {
    MidiEvent event;
    event.tick = tick;
    event.status = status;
    event.data1 = data1;
    event.data2 = data2;
    return event;
}

uint32_t midiTempoValue(const MidiEvent& event) {
    uint32_t value = 0;
    // The payload bytes are folded together high byte first, so the three tempo bytes 07 A1 20
    // read back as 500000.
    for (const char c : event.payload) value = value << 8 | static_cast<uint8_t>(c);
    return value;
}

}  // namespace song
