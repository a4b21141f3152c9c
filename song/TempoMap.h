#pragma once
// The song's tempo map: where its bars and beats lie in ticks, and when each
// tick sounds, from the song's tempo and time signature records. The song
// compiler converts the source's bar.beat(+ticks) times with it, and the
// studio, the capture tool and the tests read positions and lengths from it,
// so all of them count bars the same way across tempo and signature changes.
//
// Counting: a beat is a quarter note of ticksPerBeat ticks; a bar holds
// numerator * 4 / denominator beats (at least 1). Before the first record the
// song runs at 120 beats per minute in 4/4, as the sequencer does. A record
// that changes the signature starts a new bar at its tick (a bar it cuts
// short keeps only the beats before it); a record that changes only the tempo
// leaves the bars as they are.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace song {

struct SongLayout;

// One tempo and signature record: from tick on, this tempo and signature.
struct TempoChange {
    uint64_t tick = 0;
    uint32_t microsecondsPerBeat = 500000;
    uint32_t numerator = 4;
    uint32_t denominator = 4;
};

// A musical position as the song source writes it: bar and beat counted from
// 1, ticks from 0 after the beat's start.
struct BarBeatTicks {
    int64_t bar = 1;
    int64_t beat = 1;
    int64_t ticks = 0;
};

class TempoMap {
  public:
    // 128 ticks per beat, 120 beats per minute, 4/4.
    TempoMap();
    // changes in tick order; several at one tick: the last one holds.
    TempoMap(uint32_t ticksPerBeat, std::vector<TempoChange> changes);

    // bar.beat+ticks to a tick. Fails, saying why in one line, for a bar or
    // beat below 1, negative ticks, a beat the bar does not have, or a tick
    // beyond 64 bits' reach.
    bool tickAt(const BarBeatTicks& position, uint64_t& tick, std::string* why = nullptr) const;
    // A tick to bar.beat+ticks (ticks below ticksPerBeat).
    BarBeatTicks positionAt(uint64_t tick) const;

    // When a tick sounds, in nanoseconds from the song's start (tick 0).
    int64_t nanosecondsAt(uint64_t tick) const;
    // The last tick that sounds at or before time (0 for earlier times).
    uint64_t tickAtTime(int64_t nanoseconds) const;

    // The number of beats in bar (from 1).
    int64_t beatsInBar(int64_t bar) const;

    uint32_t ticksPerBeat() const { return ticksPerBeat_; }

  private:
    // Bars of one signature from startTick on.
    struct BarSpan {
        uint64_t startTick = 0;
        int64_t startBar = 0;  // from 0
        uint64_t ticksPerBar = 0;
    };
    // One tempo from startTick on.
    struct TempoSpan {
        uint64_t startTick = 0;
        int64_t startTime = 0;  // nanoseconds
        uint32_t microsecondsPerBeat = 0;
    };

    const BarSpan& barSpanAtTick(uint64_t tick) const;
    size_t barSpanIndexOfBar(int64_t bar) const;
    int64_t spanTime(const TempoSpan& span, uint64_t ticks) const;

    uint32_t ticksPerBeat_ = 128;
    std::vector<BarSpan> bars_;
    std::vector<TempoSpan> tempos_;
};

// The map of a parsed song image's records.
TempoMap tempoMapOf(const SongLayout& layout);

}  // namespace song
