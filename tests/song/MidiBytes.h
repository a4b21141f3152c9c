// Standard MIDI Files byte by byte, for tests that need exactly the bytes a
// file holds: running status, zero-velocity note-offs, broken lengths.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace test {

class MidiBytes {
  public:
    MidiBytes& add(std::initializer_list<int> bytes) {
        for (int b : bytes) bytes_.push_back(static_cast<uint8_t>(b));
        return *this;
    }
    // A variable-length quantity (a delta time or a length).
    MidiBytes& vlq(uint32_t value) {
        uint8_t groups[5];
        int count = 0;
        do {
            groups[count++] = static_cast<uint8_t>(value & 0x7F);
            value >>= 7;
        } while (value != 0);
        while (count > 1) bytes_.push_back(groups[--count] | 0x80);
        bytes_.push_back(groups[0]);
        return *this;
    }
    MidiBytes& big(uint32_t value, int count) {
        for (int i = count - 1; i >= 0; --i)
            bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
        return *this;
    }
    MidiBytes& append(const std::vector<uint8_t>& more) {
        bytes_.insert(bytes_.end(), more.begin(), more.end());
        return *this;
    }
    // A delta time and an event.
    MidiBytes& at(uint32_t delta, std::initializer_list<int> event) {
        return vlq(delta).add(event);
    }
    MidiBytes& endOfTrack() { return add({0, 0xFF, 0x2F, 0}); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

  private:
    std::vector<uint8_t> bytes_;
};

// A whole file: the header chunk, then one MTrk chunk per track body.
inline std::vector<uint8_t> midiFileBytes(int format, int division,
                                          const std::vector<std::vector<uint8_t>>& tracks) {
    MidiBytes file;
    file.add({'M', 'T', 'h', 'd'}).big(6, 4).big(format, 2).big(tracks.size(), 2).big(division, 2);
    for (const std::vector<uint8_t>& track : tracks) {
        file.add({'M', 'T', 'r', 'k'}).big(static_cast<uint32_t>(track.size()), 4).append(track);
    }
    return file.bytes();
}

}  // namespace test
