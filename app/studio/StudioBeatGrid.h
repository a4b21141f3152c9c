#pragma once
// The song's bars and beats on the show clock, for the studio's title and its
// bar and beat seeks: the music's tempo map (the one the song compiler counts
// the source's bar.beat times with), over a length that covers the song and
// at least the show. Seeking by bar or beat lands on beat starts, so a tempo
// or signature change moves them as it moves the music.

#include <cstdint>
#include <vector>

#include "song/TempoMap.h"

namespace studio {

using TempoChange = song::TempoChange;

// A musical position, both counted from 1 as the song source writes them.
struct BarBeat {
    int bar = 1;
    int beat = 1;
};

class StudioBeatGrid {
  public:
    // 120 beats per minute in 4/4, the sequencer's tempo before any record.
    StudioBeatGrid();

    // The song's map up to its last tick and at least minimumLength
    // nanoseconds; changes sorted by tick.
    StudioBeatGrid(uint32_t ticksPerBeat, uint32_t lastTick,
                   const std::vector<TempoChange>& changes, int64_t minimumLength);
    StudioBeatGrid(song::TempoMap map, uint32_t lastTick, int64_t minimumLength);

    // The bar and beat that hold time (the first before 0, the last past the end).
    BarBeat positionAt(int64_t time) const;

    // The start of the bar (beat) count bars (beats) away from the one that
    // holds time; clamped to the first and last of the map.
    int64_t stepBars(int64_t time, int count) const;
    int64_t stepBeats(int64_t time, int count) const;

    // The start of bar (counted from 1); the last bar's start past the end.
    int64_t barStart(int bar) const;

    const song::TempoMap& music() const { return map_; }

  private:
    // The tick of the start of the beat that holds tick.
    uint64_t beatStartTick(uint64_t tick) const;
    // The beat after (before) the one starting at tick.
    uint64_t nextBeatTick(uint64_t tick) const;
    uint64_t previousBeatTick(uint64_t tick) const;
    uint64_t tickAtTime(int64_t time) const;

    song::TempoMap map_;
    uint64_t lastBeatTick_ = 0;  // the first beat start at or past the end
};

}  // namespace studio
