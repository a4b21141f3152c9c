/*
 * Maps show time to bars and beats through a song's tempo map, clamped at lastBeatTick_, the first
 * beat start at or past the covered end. Beat steps snap a time's tick to its beat start and then
 * walk beat by beat through bar and beat positions, so a signature change alters how many beats a
 * bar holds. Bar steps go through barStart, which clamps the bar number.
 */
#include "app/studio/StudioBeatGrid.h"

#include <algorithm>
#include <climits>

namespace studio {

namespace {

constexpr int64_t kDefaultLength = 600'000'000'000;  // ten minutes

int toInt(int64_t value) {
    // Saturates values outside int's range instead of wrapping them.
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

}  // namespace

StudioBeatGrid::StudioBeatGrid() : StudioBeatGrid(song::TempoMap(), 0, kDefaultLength) {}

StudioBeatGrid::StudioBeatGrid(uint32_t ticksPerBeat, uint32_t lastTick,
                               const std::vector<TempoChange>& changes, int64_t minimumLength)
    : StudioBeatGrid(song::TempoMap(ticksPerBeat, changes), lastTick, minimumLength) {}

StudioBeatGrid::StudioBeatGrid(song::TempoMap map, uint32_t lastTick, int64_t minimumLength)
    : map_(std::move(map)) {
    // For example, a song ending at 170 s with a minimumLength of 180 s gives an end of 180 s. The
    // beat holding 180 s is snapped to its start, and if that start is before 180 s the next beat
    // is taken.
    const int64_t end = std::max(map_.nanosecondsAt(lastTick), minimumLength);
    lastBeatTick_ = beatStartTick(map_.tickAtTime(end));
    if (map_.nanosecondsAt(lastBeatTick_) < end) lastBeatTick_ = nextBeatTick(lastBeatTick_);
}

uint64_t StudioBeatGrid::beatStartTick(uint64_t tick) const {
    song::BarBeatTicks position = map_.positionAt(tick);
    position.ticks = 0;
    uint64_t start = 0;
    // start begins at 0, which is what is returned if tickAt leaves it unchanged.
    map_.tickAt(position, start);
    return start;
}

uint64_t StudioBeatGrid::nextBeatTick(uint64_t tick) const {
    song::BarBeatTicks position = map_.positionAt(tick);
    position.ticks = 0;
    // In 4/4, bar 3 beat 2 becomes beat 3, while bar 3 beat 4 rolls over to bar 4 beat 1.
    if (position.beat < map_.beatsInBar(position.bar)) {
        ++position.beat;
    } else {
        ++position.bar;
        position.beat = 1;
    }
    uint64_t next = tick;
    map_.tickAt(position, next);
    return next;
}

uint64_t StudioBeatGrid::previousBeatTick(uint64_t tick) const {
    song::BarBeatTicks position = map_.positionAt(tick);
    position.ticks = 0;
    // At bar 1 beat 1 the position is left as it is, so the first beat's own start comes back.
    if (position.beat > 1) {
        --position.beat;
    } else if (position.bar > 1) {
        --position.bar;
        position.beat = map_.beatsInBar(position.bar);
    }
    uint64_t previous = tick;
    map_.tickAt(position, previous);
    return previous;
}

uint64_t StudioBeatGrid::tickAtTime(int64_t time) const {
    // Times past the end all map to the last beat start, so positions never run past the grid.
    return std::min(map_.tickAtTime(time), lastBeatTick_);
}

BarBeat StudioBeatGrid::positionAt(int64_t time) const {
    const song::BarBeatTicks position = map_.positionAt(tickAtTime(time));
    return {toInt(position.bar), toInt(position.beat)};
}

int64_t StudioBeatGrid::stepBeats(int64_t time, int count) const {
    uint64_t tick = beatStartTick(tickAtTime(time));
    // Forward steps stop at lastBeatTick_ and backward steps at tick 0; any steps left over are
    // dropped.
    for (; count > 0 && tick < lastBeatTick_; --count) tick = nextBeatTick(tick);
    for (; count < 0 && tick > 0; ++count) tick = previousBeatTick(tick);
    return map_.nanosecondsAt(std::min(tick, lastBeatTick_));
}

int64_t StudioBeatGrid::stepBars(int64_t time, int count) const {
    // Clamping happens in barStart, so a step far past either end lands on the first or the last
    // bar.
    return barStart(positionAt(time).bar + count);
}

int64_t StudioBeatGrid::barStart(int bar) const {
    const int64_t lastBar = map_.positionAt(lastBeatTick_).bar;
    uint64_t tick = 0;
    // The bar is clamped to between 1 and the bar holding lastBeatTick_, then taken at beat 1,
    // tick 0.
    map_.tickAt({std::clamp<int64_t>(bar, 1, lastBar), 1, 0}, tick);
    return map_.nanosecondsAt(tick);
}

}  // namespace studio
