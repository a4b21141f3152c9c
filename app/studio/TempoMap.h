#pragma once
// The song's bars and beats on the show clock: where every beat starts, and
// which bar and beat of the bar it is, from the song's tempo and time
// signature records. Seeking by bar or beat lands on these starts, so a tempo
// or signature change moves them as it moves the music.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace studio {

// One tempo record of the song: from tick on, this tempo and signature.
struct TempoChange {
    uint32_t tick = 0;
    uint32_t microsecondsPerBeat = 0;
    uint32_t numerator = 4;
    uint32_t denominator = 4;
};

// A musical position, both counted from 1 as the song source writes them.
struct BarBeat {
    int bar = 1;
    int beat = 1;
};

class TempoMap {
  public:
    // 120 beats per minute in 4/4, the sequencer's tempo before any record.
    TempoMap();

    // Beats every ticksPerBeat ticks until the song's last tick and at least
    // minimumLength nanoseconds; changes sorted by tick. Beats count quarter
    // notes, numerator * 4 / denominator of them to the bar.
    TempoMap(uint32_t ticksPerBeat, uint32_t lastTick, const std::vector<TempoChange>& changes,
             int64_t minimumLength);

    BarBeat positionAt(int64_t time) const;

    // The start of the bar (beat) count bars (beats) away from the one that
    // holds time; clamped to the first and last of the map.
    int64_t stepBars(int64_t time, int count) const;
    int64_t stepBeats(int64_t time, int count) const;

    // The start of bar (counted from 1); the last bar's start past the end.
    int64_t barStart(int bar) const;

  private:
    struct Beat {
        int64_t time = 0;  // nanoseconds from the start of the song
        int bar = 0;       // from 0
        int beat = 0;      // quarter notes within the bar, from 0
    };

    // The last beat that starts at or before time (the first for earlier times).
    size_t beatIndexAt(int64_t time) const;

    std::vector<Beat> beats_;
};

}  // namespace studio
