/*
 * Builds the tempo map from tempo and signature records and converts between ticks, nanoseconds
 * and bar.beat+ticks. The constructor folds the records, which must come in tick order, into two
 * sorted span lists: bar spans, one per change of bar length, and tempo spans, one per record
 * tick, each with its start time worked out from the spans before it. Each lookup binary-searches
 * one list for the last span that starts at or before its key.
 */
#include "song/TempoMap.h"

#include <algorithm>
#include <limits>

#include "song/SongImage.h"

namespace song {

namespace {

constexpr uint32_t kDefaultTicksPerBeat = 128;
constexpr uint32_t kDefaultMicrosecondsPerBeat = 500000;  // 120 beats per minute
constexpr uint32_t kDefaultQuartersPerBar = 4;
constexpr uint32_t kQuartersPerWhole = 4;
constexpr int64_t kNanosecondsPerMicrosecond = 1000;
// Products are kept below this, so sums of two of them stay inside 64 bits.
constexpr uint64_t kTickReach = std::numeric_limits<uint64_t>::max() >> 2;
constexpr int64_t kTimeReach = std::numeric_limits<int64_t>::max() >> 2;

// Beats per bar by integer division, at least one: 6/8 gives 24 / 8 = 3, 7/8 gives 28 / 8 = 3, and
// 3/8 gives 1. A zero denominator falls back to 4/4.
uint32_t quartersPerBar(uint32_t numerator, uint32_t denominator) {
    if (denominator == 0) return kDefaultQuartersPerBar;
    return std::max<uint32_t>(1, numerator * kQuartersPerWhole / denominator);
}

void setWhy(std::string* why, std::string text) {
    if (why) *why = std::move(text);
}

}  // namespace

TempoMap::TempoMap() : TempoMap(kDefaultTicksPerBeat, {}) {}

TempoMap::TempoMap(uint32_t ticksPerBeat, std::vector<TempoChange> changes)
    : ticksPerBeat_(ticksPerBeat == 0 ? kDefaultTicksPerBeat : ticksPerBeat) {
    // Both lists start with a span at tick 0, so every search finds a span at or before its key.
    bars_.push_back({0, 0, uint64_t{kDefaultQuartersPerBar} * ticksPerBeat_});
    tempos_.push_back({0, 0, kDefaultMicrosecondsPerBeat});
    for (const TempoChange& change : changes) {
        // A tempo of 0 never comes from a song the player accepts; counting it
        // as 1 keeps the map usable for anything else.
        const uint32_t microseconds = std::max<uint32_t>(change.microsecondsPerBeat, 1);
        // A record at the last tempo span's tick overwrites it, so the last of several records at
        // one tick holds. Otherwise nanosecondsAt, over the spans built so far, gives the new
        // span's start time; this is why the changes must be in tick order.
        if (change.tick == tempos_.back().startTick) {
            tempos_.back().microsecondsPerBeat = microseconds;
        } else {
            tempos_.push_back({change.tick, nanosecondsAt(change.tick), microseconds});
        }
        const uint64_t ticksPerBar =
            uint64_t{quartersPerBar(change.numerator, change.denominator)} * ticksPerBeat_;
        BarSpan& last = bars_.back();
        // A signature with the bar length already in force, such as 2/2 after 4/4, starts no new
        // bar.
        if (ticksPerBar == last.ticksPerBar) continue;
        if (change.tick == last.startTick) {
            last.ticksPerBar = ticksPerBar;
            continue;
        }
        // The new signature starts a new bar; a bar it cuts short still counts.
        const uint64_t offset = change.tick - last.startTick;
        // Bars since the last span's start, rounded up. At 128 ticks per beat in 4/4 (512 ticks
        // per bar), a change at tick 640 gives 2 bars, so the new span starts at bar 2 counted
        // from 0.
        const auto bars = static_cast<int64_t>((offset + last.ticksPerBar - 1) / last.ticksPerBar);
        bars_.push_back({change.tick, last.startBar + bars, ticksPerBar});
    }
}

const TempoMap::BarSpan& TempoMap::barSpanAtTick(uint64_t tick) const {
    auto after =
        std::upper_bound(bars_.begin(), bars_.end(), tick,
                         [](uint64_t t, const BarSpan& span) { return t < span.startTick; });
    return *(after - 1);
}

// bar counts from 0 here; the result is the index of the last span starting at or before it.
size_t TempoMap::barSpanIndexOfBar(int64_t bar) const {
    auto after = std::upper_bound(bars_.begin(), bars_.end(), bar,
                                  [](int64_t b, const BarSpan& span) { return b < span.startBar; });
    return static_cast<size_t>(after - bars_.begin()) - 1;
}

int64_t TempoMap::spanTime(const TempoSpan& span, uint64_t ticks) const {
    // Rounded up: the first nanosecond at which the tick has begun, so that
    // tickAtTime(nanosecondsAt(t)) is t again.
    const int64_t beatTime = int64_t{span.microsecondsPerBeat} * kNanosecondsPerMicrosecond;
    const uint64_t beats = ticks / ticksPerBeat_;
    const uint64_t rest = ticks % ticksPerBeat_;
    // A beat count too large to stay below kTimeReach saturates to it instead of overflowing.
    if (beats > static_cast<uint64_t>(kTimeReach / beatTime)) return kTimeReach;
    // At 96 ticks per beat and 500000 microseconds per beat, tick 1 is 500000000 / 96 = 5208333.3
    // ns, which rounds up to 5208334.
    return static_cast<int64_t>(beats) * beatTime +
           (static_cast<int64_t>(rest) * beatTime + ticksPerBeat_ - 1) / ticksPerBeat_;
}

int64_t TempoMap::nanosecondsAt(uint64_t tick) const {
    auto after =
        std::upper_bound(tempos_.begin(), tempos_.end(), tick,
                         [](uint64_t t, const TempoSpan& span) { return t < span.startTick; });
    const TempoSpan& span = *(after - 1);
    const int64_t time = span.startTime + spanTime(span, tick - span.startTick);
    return std::min(time, kTimeReach);
}

uint64_t TempoMap::tickAtTime(int64_t nanoseconds) const {
    if (nanoseconds <= 0) return 0;
    auto after =
        std::upper_bound(tempos_.begin(), tempos_.end(), nanoseconds,
                         [](int64_t t, const TempoSpan& span) { return t < span.startTime; });
    const TempoSpan& span = *(after - 1);
    const int64_t beatTime = int64_t{span.microsecondsPerBeat} * kNanosecondsPerMicrosecond;
    const int64_t since = nanoseconds - span.startTime;
    const auto beats = static_cast<uint64_t>(since / beatTime);
    const auto rest = static_cast<uint64_t>(since % beatTime);
    // Ticks are floored. At 96 ticks per beat, 5208334 ns gives 5208334 * 96 / 500000000 = 1, the
    // tick whose start spanTime rounded up.
    const uint64_t ticks = beats * ticksPerBeat_ + rest * ticksPerBeat_ / beatTime;
    // A later span may start at the same time (ticks shorter than a nanosecond).
    const uint64_t next = after == tempos_.end() ? kTickReach : after->startTick;
    return std::min(span.startTick + ticks, next);
}

BarBeatTicks TempoMap::positionAt(uint64_t tick) const {
    const BarSpan& span = barSpanAtTick(tick);
    const uint64_t offset = tick - span.startTick;
    // On the map above, tick 600 lies in span 0 at offset 600. That gives bar 0 + 1 + 1 = 2, inBar
    // 88, beat 1 and ticks 88.
    const uint64_t inBar = offset % span.ticksPerBar;
    return {span.startBar + static_cast<int64_t>(offset / span.ticksPerBar) + 1,
            static_cast<int64_t>(inBar / ticksPerBeat_) + 1,
            static_cast<int64_t>(inBar % ticksPerBeat_)};
}

int64_t TempoMap::beatsInBar(int64_t bar) const {
    // Bars below 1 are looked up as bar 1; bar - 1 is the 0-based bar that the search takes.
    const size_t index = barSpanIndexOfBar(std::max<int64_t>(bar - 1, 0));
    const BarSpan& span = bars_[index];
    const auto fullBeats = static_cast<int64_t>(span.ticksPerBar / ticksPerBeat_);
    // The bar just before a signature change may have been cut short.
    if (index + 1 < bars_.size() && bars_[index + 1].startBar == bar) {
        const uint64_t start =
            span.startTick + static_cast<uint64_t>(bar - 1 - span.startBar) * span.ticksPerBar;
        const uint64_t length = bars_[index + 1].startTick - start;
        return static_cast<int64_t>((length + ticksPerBeat_ - 1) / ticksPerBeat_);
    }
    return fullBeats;
}

bool TempoMap::tickAt(const BarBeatTicks& position, uint64_t& tick, std::string* why) const {
    if (position.bar < 1 || position.beat < 1 || position.ticks < 0) {
        setWhy(why, "bars and beats count from 1, ticks from 0");
        return false;
    }
    // Only the beat number is checked against the bar; ticks may run past the beat and the bar.
    const int64_t beats = beatsInBar(position.bar);
    if (position.beat > beats) {
        setWhy(why, "bar " + std::to_string(position.bar) + " has " + std::to_string(beats) +
                        (beats == 1 ? " beat" : " beats"));
        return false;
    }
    const BarSpan& span = bars_[barSpanIndexOfBar(position.bar - 1)];
    const auto barsIn = static_cast<uint64_t>(position.bar - 1 - span.startBar);
    const auto ticks = static_cast<uint64_t>(position.ticks);
    // Keeps barsIn * ticksPerBar and ticks each at or below kTickReach before they are added.
    if (barsIn > kTickReach / span.ticksPerBar || ticks > kTickReach) {
        setWhy(why, "the position lies beyond the reach of any song");
        return false;
    }
    // Bar 3 beat 2 on the map above: span 1, barsIn 0, 640 + 0 + 128 = 768.
    tick = span.startTick + barsIn * span.ticksPerBar +
           static_cast<uint64_t>(position.beat - 1) * ticksPerBeat_ + ticks;
    return true;
}

TempoMap tempoMapOf(const SongLayout& layout) {
    std::vector<TempoChange> changes;
    uint64_t tick = 0;
    // Record deltas add up to absolute ticks, which gives the constructor its changes in tick
    // order.
    for (uint32_t i = 0; i < layout.globalCount; ++i) {
        const GlobalRecord record = globalRecord(layout.globalRecords, layout.globalCount, i);
        tick += record.delta;
        changes.push_back({tick, record.microsecondsPerBeat, record.numerator, record.denominator});
    }
    return TempoMap(layout.ticksPerBeat, std::move(changes));
}

}  // namespace song
