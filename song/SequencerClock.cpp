/*
 * Turns sequencer ticks into output frames with the player's integer arithmetic. Tempo is kept as
 * 10000 × samples per beat, from either a tempo record or the default. playerFrames walks the
 * event ticks and applies each tempo record after the frame of its tick, using either the
 * remainder-accumulating or the exact division. songLengthFrames sums tempo segments up to the
 * last tick with 64-bit floor division and carries no remainder between segments.
 */
#include "song/SequencerClock.h"

#include <algorithm>

namespace song {

namespace {

// 120 beats per minute is 500000 µs per beat, and sampleRate / 100 × 500000 equals sampleRate ×
// 5000. So 44100 Hz gives 220,500,000, which is 10000 × 22050 samples per beat.
constexpr uint32_t kDefaultSamplesPerBeatScale = 5000;  // 120 beats per minute
constexpr uint32_t kSampleRateDivisor = 100;
constexpr uint32_t kTempoScale = 10000;

}  // namespace

// The product is formed in 64 bits, and only its low 32 bits of quotient are kept. With 44100 Hz
// at the default tempo and 128 ticks per beat, a 128-tick gap gives 28,224,000,000 / 1,280,000 =
// 22050 with a rest of 0.
uint32_t mulDivRemainder(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t& remainder) {
    const uint64_t product = uint64_t{a - b} * c;
    uint32_t quotient = static_cast<uint32_t>(product / d);
    const uint32_t rest = static_cast<uint32_t>(product % d);
    const uint32_t before = remainder;
    remainder += rest;
    // An unsigned sum that is smaller than its old value has wrapped; only then is the extra
    // sample added.
    if (remainder < before) ++quotient;
    return quotient;
}

uint32_t mulDivExact(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint64_t& remainder) {
    // Below 2^64: (2^32 - 1)^2 plus a remainder below 2^32.
    const uint64_t product = uint64_t{a - b} * c + remainder;
    // Feeding the remainder back into the next numerator keeps it below d, so the quotients sum to
    // the floor of the whole product.
    remainder = product % d;
    return static_cast<uint32_t>(product / d);
}

uint32_t samplesPerBeatScaled(uint32_t sampleRate, uint32_t microsecondsPerBeat) {
    // Dividing first drops the rate's last two digits, so 44100 Hz contributes 441 × microseconds
    // per beat.
    return sampleRate / kSampleRateDivisor * microsecondsPerBeat;
}

uint32_t defaultSamplesPerBeatScaled(uint32_t sampleRate) {
    return sampleRate * kDefaultSamplesPerBeatScale;
}

std::vector<uint64_t> playerFrames(uint32_t ticksPerBeat, const std::vector<TempoAt>& records,
                                   const std::vector<uint32_t>& ticks, uint32_t sampleRate,
                                   bool exactClock) {
    std::vector<uint64_t> frames;
    frames.reserve(ticks.size());
    // With 128 ticks per beat the divisor is 1,280,000.
    const uint32_t divisor = ticksPerBeat * kTempoScale;
    uint32_t scaled = defaultSamplesPerBeatScaled(sampleRate);
    uint32_t remainder = 0;
    uint64_t exactRemainder = 0;
    uint64_t frame = 0;
    size_t record = 0;
    for (size_t i = 0; i < ticks.size(); ++i) {
        if (i > 0) {
            // The first tick stays at frame 0. Each later frame adds the gap from the previous
            // tick at the tempo in force after that previous tick.
            frame += exactClock
                         ? mulDivExact(ticks[i], ticks[i - 1], scaled, divisor, exactRemainder)
                         : mulDivRemainder(ticks[i], ticks[i - 1], scaled, divisor, remainder);
        }
        frames.push_back(frame);
        // The records of this tick hold from it on; the last of them wins.
        while (record < records.size() && records[record].tick <= ticks[i]) {
            // A record applies only to gaps after its tick, because the frame of this tick has
            // already been pushed. Records on or before the first tick all apply before the first
            // gap.
            scaled = samplesPerBeatScaled(sampleRate, records[record].microsecondsPerBeat);
            ++record;
        }
    }
    return frames;
}

// Each tempo segment is floored separately and no remainder is carried, so the result can fall a
// few frames short of playerFrames' count. Records after lastTick are ignored.
uint64_t songLengthFrames(uint32_t ticksPerBeat, const std::vector<TempoAt>& records,
                          uint32_t lastTick, uint32_t sampleRate) {
    uint64_t frames = 0;
    uint64_t tick = 0;
    uint64_t scaled = defaultSamplesPerBeatScaled(sampleRate);
    const uint64_t divisor = uint64_t{ticksPerBeat} * kTempoScale;
    for (const TempoAt& record : records) {
        if (record.tick > lastTick) break;
        frames += (record.tick - tick) * scaled / divisor;
        tick = record.tick;
        scaled = samplesPerBeatScaled(sampleRate, record.microsecondsPerBeat);
    }
    // The last segment runs from the final applied record, or from tick 0, up to lastTick.
    return frames + (lastTick - tick) * scaled / divisor;
}

}  // namespace song
