/*
 * Precomputes every beat as a time, bar and beat in a vector sorted by time, stepping one beat of
 * ticks at a time and applying tempo records as their ticks are reached. Queries are binary
 * searches over it, and the vector always holds at least one beat.
 */
#include "app/studio/TempoMap.h"

#include <algorithm>

namespace studio {

namespace {

constexpr int64_t kNanosecondsPerMicrosecond = 1000;
constexpr uint32_t kDefaultMicrosecondsPerBeat = 500000;
constexpr uint32_t kDefaultTicksPerBeat = 128;
constexpr int64_t kDefaultLength = 600'000'000'000;  // ten minutes
constexpr uint32_t kQuartersPerWhole = 4;

// Quarter notes per bar: 6/8 and 3/4 give 3, a zero denominator gives 4, and 1/8 rounds up to 1.
int quartersPerBar(const TempoChange& change) {
    if (change.denominator == 0) return static_cast<int>(kQuartersPerWhole);
    return std::max(1, static_cast<int>(change.numerator * kQuartersPerWhole / change.denominator));
}

}  // namespace

TempoMap::TempoMap() : TempoMap(kDefaultTicksPerBeat, 0, {}, kDefaultLength) {}

TempoMap::TempoMap(uint32_t ticksPerBeat, uint32_t lastTick,
                   const std::vector<TempoChange>& changes, int64_t minimumLength) {
    if (ticksPerBeat == 0) ticksPerBeat = kDefaultTicksPerBeat;
    TempoChange inForce{0, kDefaultMicrosecondsPerBeat, 4, 4};
    size_t next = 0;
    Beat beat;
    uint64_t tick = 0;
    for (;;) {
        // Every record at or before the tick applies, so the last one wins. A zero tempo becomes 1
        // µs so time still advances.
        while (next < changes.size() && changes[next].tick <= tick) {
            inForce = changes[next++];
            if (inForce.microsecondsPerBeat == 0) inForce.microsecondsPerBeat = 1;
        }
        // A signature change starts a new bar, as a musician reads it.
        if (beat.beat >= quartersPerBar(inForce)) {
            beat.beat = 0;
            ++beat.bar;
        }
        beats_.push_back(beat);
        // Stops once both the last tick and the minimum length are covered. The default map gives
        // 1201 beats, 500000 µs apart.
        if (tick >= lastTick && beat.time >= minimumLength) break;
        beat.time += int64_t{inForce.microsecondsPerBeat} * kNanosecondsPerMicrosecond;
        tick += ticksPerBeat;
        ++beat.beat;
    }
}

size_t TempoMap::beatIndexAt(int64_t time) const {
    auto after = std::upper_bound(beats_.begin(), beats_.end(), time,
                                  [](int64_t t, const Beat& beat) { return t < beat.time; });
    // Times before the first beat clamp to it.
    if (after == beats_.begin()) return 0;
    return static_cast<size_t>(after - beats_.begin()) - 1;
}

BarBeat TempoMap::positionAt(int64_t time) const {
    const Beat& beat = beats_[beatIndexAt(time)];
    return {beat.bar + 1, beat.beat + 1};
}

int64_t TempoMap::stepBeats(int64_t time, int count) const {
    const auto index = static_cast<int64_t>(beatIndexAt(time)) + count;
    const auto last = static_cast<int64_t>(beats_.size()) - 1;
    return beats_[static_cast<size_t>(std::clamp<int64_t>(index, 0, last))].time;
}

int64_t TempoMap::stepBars(int64_t time, int count) const {
    // Turns the 0-based bar into barStart's count from 1, then adds count.
    return barStart(beats_[beatIndexAt(time)].bar + 1 + count);
}

int64_t TempoMap::barStart(int bar) const {
    const int wanted = std::max(bar - 1, 0);
    auto found = std::lower_bound(beats_.begin(), beats_.end(), wanted,
                                  [](const Beat& beat, int b) { return beat.bar < b; });
    // Past the last bar, falls back to the first beat of the last bar.
    if (found == beats_.end()) {
        found = std::lower_bound(beats_.begin(), beats_.end(), beats_.back().bar,
                                 [](const Beat& beat, int b) { return beat.bar < b; });
    }
    return found->time;
}

}  // namespace studio
