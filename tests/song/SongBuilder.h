// Builds song images for tests from plain event lists, so a test states the
// events it needs and gets the planar bytes the player reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace song::test {

// One record: for notes a = note, b = velocity; bends a = low, b = high;
// programs and controllers use a only.
struct Event {
    // Absolute tick. putList stores the unsigned difference from the previous record, so each list
    // must rise in tick order. A falling tick would wrap to a huge delta.
    uint32_t tick = 0;
    uint8_t a = 0;
    uint8_t b = 0;
};

// bytes() writes each field of these records as its own column across all records, not record by
// record.
struct TempoRecord {
    uint32_t tick = 0;
    uint32_t microsecondsPerBeat = 371519;
    uint8_t numerator = 4;
    uint8_t denominator = 4;
    uint8_t unused = 8;
};

struct ChannelEvents {
    std::vector<Event> notes;
    std::vector<Event> programs;
    std::vector<Event> bends;
    // Seven controller lists, written in index order after the bends.
    std::vector<Event> controllers[7];
};

// A patch that plays nothing audible (all oscillators off) but takes voices.
inline std::vector<uint8_t> silentPatchMap(int programs = 2) {
    // Program p's four-byte little-endian patch offset sits at 4p in a table at the front, and the
    // patches follow. With two programs the map is 188 bytes and the patches start at 8 and 98.
    // Polyphony bytes 96 and 186 are set to 16, and every other byte is zero.
    constexpr uint32_t kPatchSize = 90;
    constexpr uint32_t kPolyphony = 88;
    std::vector<uint8_t> map(4 * programs + kPatchSize * programs, 0);
    for (int p = 0; p < programs; ++p) {
        const uint32_t offset = 4 * programs + kPatchSize * p;
        for (int i = 0; i < 4; ++i) map[4 * p + i] = static_cast<uint8_t>(offset >> (8 * i));
        map[offset + kPolyphony] = 16;
    }
    return map;
}

// Fields hold plain values, and bytes() lays them out in image order on each call. A test can set
// any field, even to values the parser must refuse, before calling it.
struct SongBuilder {
    uint32_t ticksPerBeat = 128;
    uint32_t lastTick = 4096;
    std::vector<TempoRecord> tempo = {TempoRecord{}};
    ChannelEvents channels[16];
    std::vector<uint8_t> globals = std::vector<uint8_t>(23, 0);
    std::vector<uint8_t> patchMap = silentPatchMap();
    // Raw speech block; empty means size 0.
    std::vector<uint8_t> speech;

    // Little-endian: the low byte goes first.
    static void put32(std::vector<uint8_t>& out, uint32_t value) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }

    // Planes: three delta planes, then one plane per value (running differences).
    static void putList(std::vector<uint8_t>& out, const std::vector<Event>& events, int values) {
        // For notes at ticks 0 and 128 with notes 60, 60 and velocities 100, 0, the deltas are 0
        // and 128. The three delta planes are 0 128, then 0 0, then 0 0. The value planes are 60 0
        // and 100 156.
        uint32_t previous = 0;
        std::vector<uint32_t> deltas;
        for (const Event& e : events) {
            deltas.push_back(e.tick - previous);
            previous = e.tick;
        }
        for (int plane = 0; plane < 3; ++plane) {
            // Only the low 24 bits of each delta are kept.
            for (uint32_t d : deltas) out.push_back(static_cast<uint8_t>(d >> (8 * plane)));
        }
        for (int plane = 0; plane < values; ++plane) {
            uint8_t running = 0;
            for (const Event& e : events) {
                const uint8_t v = plane == 0 ? e.a : e.b;
                // The difference wraps modulo 256: going from 100 to 0 stores 156.
                out.push_back(static_cast<uint8_t>(v - running));
                running = v;
            }
        }
    }

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out;
        put32(out, ticksPerBeat);
        put32(out, lastTick);
        put32(out, static_cast<uint32_t>(tempo.size()));
        std::vector<Event> times;
        // Tempo ticks reuse putList with no value planes, which gives three delta bytes per
        // record. With one record, the tempo section is 3 + 4 + 1 + 1 + 1 = 10 bytes.
        for (const TempoRecord& r : tempo) times.push_back({r.tick, 0, 0});
        putList(out, times, 0);
        for (const TempoRecord& r : tempo) put32(out, r.microsecondsPerBeat);
        for (const TempoRecord& r : tempo) out.push_back(r.numerator);
        for (const TempoRecord& r : tempo) out.push_back(r.denominator);
        for (const TempoRecord& r : tempo) out.push_back(r.unused);
        for (const ChannelEvents& c : channels) {
            put32(out, static_cast<uint32_t>(c.notes.size()));
            // A channel with no notes writes only its zero count. Its programs, bends and
            // controllers are left out even if they are filled.
            if (c.notes.empty()) continue;
            putList(out, c.notes, 2);
            put32(out, static_cast<uint32_t>(c.programs.size()));
            putList(out, c.programs, 1);
            put32(out, static_cast<uint32_t>(c.bends.size()));
            putList(out, c.bends, 2);
            for (const auto& list : c.controllers) {
                put32(out, static_cast<uint32_t>(list.size()));
                putList(out, list, 1);
            }
        }
        // Each trailing section is a u32 byte size followed by that many bytes.
        put32(out, static_cast<uint32_t>(globals.size()));
        out.insert(out.end(), globals.begin(), globals.end());
        put32(out, static_cast<uint32_t>(patchMap.size()));
        out.insert(out.end(), patchMap.begin(), patchMap.end());
        put32(out, static_cast<uint32_t>(speech.size()));
        out.insert(out.end(), speech.begin(), speech.end());
        return out;
    }
};

// A speech block holding the given texts.
inline std::vector<uint8_t> speechBlock(const std::vector<std::string>& texts) {
    std::vector<uint8_t> block;
    SongBuilder::put32(block, static_cast<uint32_t>(texts.size()));
    // Offsets count from the start of the block. For {"hello", "world"} the offset table ends at
    // 12, so the offsets are 12 and 18 and the block is 24 bytes.
    uint32_t offset = 4 + 4 * static_cast<uint32_t>(texts.size());
    for (const std::string& text : texts) {
        SongBuilder::put32(block, offset);
        offset += static_cast<uint32_t>(text.size()) + 1;
    }
    for (const std::string& text : texts) {
        block.insert(block.end(), text.begin(), text.end());
        block.push_back(0);
    }
    return block;
}

}  // namespace song::test
