// The sequencer's clock: how the song player turns ticks into output samples,
// in its own integer arithmetic. The player counts with it, and so does
// whatever must place events where the player places them (the MIDI export's
// tempo map, the length of a rendered song).
#pragma once

#include <cstdint>
#include <vector>

namespace song {

// What a rendered song plays after its last tick, for its tails to ring out.
constexpr double kSongTailSeconds = 4.0;

// (a - b) * c / d on 32-bit ticks and samples, rounded down, with the division
// remainder accumulated in remainder: one extra sample is added each time that
// 32-bit sum wraps (not when it reaches d).
uint32_t mulDivRemainder(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t& remainder);

// The same quotient for a song with the exact clock: remainder (below d)
// carries every division's remainder exactly into the next, so a sum of
// gaps is the whole sum's quotient (a tick's exact frame, rounded down).
uint32_t mulDivExact(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint64_t& remainder);

// The tempo as the sequencer keeps it, 10000 × samples per beat at sampleRate:
// for a tempo record's microseconds per beat (32-bit, as the player has it),
// and before the first tempo record (120 beats per minute).
uint32_t samplesPerBeatScaled(uint32_t sampleRate, uint32_t microsecondsPerBeat);
uint32_t defaultSamplesPerBeatScaled(uint32_t sampleRate);

// A tempo record: from tick on, this many microseconds per beat.
struct TempoAt {
    uint32_t tick = 0;
    uint32_t microsecondsPerBeat = 0;
};

// The frame at which the player, playing from the start at sampleRate, sends
// the events of each of ticks: every tick at which it sends something, its
// tempo records' included, ascending and distinct. The first is sent at
// frame 0, whatever its tick. records ascend by tick. exactClock: the song
// has the exact clock (kExactClockFlag).
std::vector<uint64_t> playerFrames(uint32_t ticksPerBeat, const std::vector<TempoAt>& records,
                                   const std::vector<uint32_t>& ticks, uint32_t sampleRate,
                                   bool exactClock = false);

// The song's length in frames up to lastTick at the records' nominal tempo,
// as a rendered song counts it (its tail comes on top).
uint64_t songLengthFrames(uint32_t ticksPerBeat, const std::vector<TempoAt>& records,
                          uint32_t lastTick, uint32_t sampleRate);

}  // namespace song
