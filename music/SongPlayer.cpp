/*
 * Turns a parsed song image into synth events and sound, one event tick at a time. open and parse
 * load the layout and globals, reset rewinds a cursor per event list, and sendDueEvents sends
 * everything due at nextTime_ as one byte block, then works out the next tick as the smallest
 * pending one. updateSamplesToNextEvent turns the tick gap into samples, and render lets the synth
 * run exactly that many frames before the next send. play runs those same steps without rendering
 * to seek, and calcPositions builds the step table whose times stamp the captured note events.
 */
#include "music/SongPlayer.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace music {

namespace {

// Event bytes.
constexpr uint8_t kNoteOn = 0x90;
constexpr uint8_t kController = 0xB0;
constexpr uint8_t kProgramChange = 0xC0;
constexpr uint8_t kPitchBend = 0xE0;
constexpr uint8_t kEndOfBlock = 0xFD;

// Value planes of the planar records.
constexpr uint32_t kFirstValuePlane = song::kDeltaPlanes;
constexpr uint32_t kSecondValuePlane = song::kDeltaPlanes + 1;

// Signature until a global record says otherwise.
constexpr uint32_t kDefaultNumerator = 4;
constexpr uint32_t kDefaultDenominator = 4;
constexpr uint32_t kDefaultUnusedGlobal = 8;
constexpr uint32_t kQuartersPerWhole = 4;

// Sync keys assume 128 ticks per beat: 16 ticks per 32nd-note step.
constexpr uint32_t kStepsPerBar = 32;
// Example key: bar 1, beat 2, tick 40 gives 32 + (2 * 128 + 40) / 16 = 50.
constexpr uint32_t kTicksPerBeatAssumed = 128;
constexpr uint32_t kTicksPerStepAssumed = 16;
constexpr int64_t kNanosecondsPerMillisecond = 1000000;

// Step table walk: steps are 32nd notes, 8 per beat; a step lasts
// (units per second * us per beat) / (8 steps * 1000000 us) time units.
constexpr uint32_t kStepsPerWhole = 32;
constexpr uint32_t kDefaultMicrosecondsPerBeat = 500000;
constexpr double kStepDurationDivisor = 8000000.0;

// The synth takes signed 32-bit counts.
constexpr uint32_t kLargestRenderCall = 1u << 30;

// Drops the steps-per-bar byte from a StepPosition: bar 2, step 5 gives 2 * 32 + 5 = 69, whatever
// the bar's length.
uint32_t stepKey(uint32_t position) {
    return (position >> 16) * kStepsPerBar + ((position >> 8) & 0xFF);
}

}  // namespace

bool SongPlayer::open(std::span<const uint8_t> image, uint32_t sampleRate) {
    // A player that was valid is stopped and marked invalid first, so a failed parse leaves it
    // rendering silence, not the old song.
    if (valid_) {
        stop();
        valid_ = false;
    }
    sampleRate_ = sampleRate;
    if (parse(image)) {
        reset();
        valid_ = true;
    }
    return valid_;
}

bool SongPlayer::parse(std::span<const uint8_t> image) {
    if (!song::parseSongImage(image, layout_, parseError_)) return false;
    // A globals block shorter than the synth's is zero-padded, and a longer one is cut to
    // kGlobalParamCount bytes.
    std::memset(globals_, 0, sizeof(globals_));
    std::memcpy(globals_, layout_.globals,
                std::min<uint32_t>(layout_.globalsSize, synth::kGlobalParamCount));
    return true;
}

void SongPlayer::reset() {
    time_ = 0;
    nextTime_ = kNoEvent;
    globalIndex_ = 0;
    // nextTime_ starts at the earliest first tick among the global records and every list rewound
    // below; with no records anywhere it stays kNoEvent.
    if (layout_.globalCount > 0) {
        nextGlobalTick_ = song::recordDelta(layout_.globalRecords, layout_.globalCount);
        nextTime_ = nextGlobalTick_;
    }
    for (uint32_t c = 0; c < song::kSongChannelCount; ++c) {
        const song::ChannelLists& lists = layout_.channels[c];
        ChannelCursor& cursor = cursors_[c];
        cursor = ChannelCursor{};
        // A channel without note records is skipped whole: its program, bend and controller lists
        // stay at zeroed cursors and are never sent.
        if (lists.noteCount == 0) continue;
        // Running values restart at 0, because each record holds a delta added to them.
        auto rewind = [this](EventStream& stream, const song::EventList& list) {
            stream = EventStream{list.records, 0, 0, {0, 0}};
            if (list.count == 0) return;
            stream.nextTick = song::recordDelta(list.records, list.count);
            nextTime_ = std::min(nextTime_, stream.nextTick);
        };
        rewind(cursor.notes, lists.notes);
        rewind(cursor.programs, lists.programs);
        rewind(cursor.bends, lists.bends);
        for (uint32_t k = 0; k < song::kSongControllerLists; ++k) {
            rewind(cursor.controllers[k], lists.controllers[k]);
        }
    }
    samplesPerBeatScaled_ = defaultSamplesPerBeatScaled(sampleRate_);
    numerator_ = kDefaultNumerator;
    denominator_ = kDefaultDenominator;
    unusedGlobal_ = kDefaultUnusedGlobal;
    bar_ = 0;
    beat_ = 0;
    tick_ = 0;
    tickRemainder_ = 0;
    exactRemainder_ = 0;
    eventBlockSize_ = 0;
    lastStatus_ = 0;

    // With no sample rate the synth is left as it was; play also refuses to run then.
    if (sampleRate_ != 0) {
        engine_.init(layout_.patchMap, layout_.patchMapSize, static_cast<int32_t>(sampleRate_));
        engine_.setGlobals(globals_);
        engine_.setSpeechTexts(layout_.speechTexts);
    }
}

// Moves the position counters on by a number of ticks, with the time
// signature in force before this tick's global record.
void SongPlayer::advancePosition(uint32_t ticks) {
    tick_ += ticks;
    // Example with 128 ticks per beat: tick_ 100 plus 200 ticks gives 2 more beats and tick 44.
    beat_ += tick_ / layout_.ticksPerBeat;
    tick_ %= layout_.ticksPerBeat;
    // 4/4 gives 4 quarters per bar and 6/8 gives 3.
    const uint32_t quartersPerBar = numerator_ * kQuartersPerWhole / denominator_;
    bar_ += beat_ / quartersPerBar;
    beat_ %= quartersPerBar;
}

bool SongPlayer::due(const EventStream& stream, const song::EventList& list) const {
    // Record ticks are absolute, so a list is due only at exactly the tick being sent.
    return stream.index < list.count && stream.nextTick == time_;
}

void SongPlayer::advance(EventStream& stream, const song::EventList& list) {
    ++stream.index;
    // Records are planar, so the next record's plane-0 byte follows directly; its delta is added
    // to the current tick.
    ++stream.record;
    if (stream.index < list.count)
        stream.nextTick = time_ + song::recordDelta(stream.record, list.count);
}

void SongPlayer::considerNext(const EventStream& stream, const song::EventList& list) {
    if (stream.index < list.count) nextTime_ = std::min(nextTime_, stream.nextTick);
}

void SongPlayer::tick() {
    sendDueEvents(true);
}

void SongPlayer::sendDueEvents(bool captureSync) {
    if (state_ != PlayerState::Playing) return;
    // Runs before the global record below is applied, so the counters move on under the old
    // signature.
    advancePosition(nextTime_ - time_);
    time_ = nextTime_;
    nextTime_ = kNoEvent;
    eventBlockSize_ = 0;
    lastStatus_ = 0;

    const uint32_t globalCount = layout_.globalCount;
    if (globalIndex_ < globalCount && time_ == nextGlobalTick_) {
        const song::GlobalRecord record =
            song::globalRecord(layout_.globalRecords, globalCount, globalIndex_);
        samplesPerBeatScaled_ =
            music::samplesPerBeatScaled(sampleRate_, record.microsecondsPerBeat);
        numerator_ = record.numerator;
        denominator_ = record.denominator;
        unusedGlobal_ = record.unused;
        ++globalIndex_;
        if (globalIndex_ < globalCount) {
            nextGlobalTick_ =
                time_ + song::recordDelta(layout_.globalRecords + globalIndex_, globalCount);
        }
    }
    // Seeds nextTime_ with the next global tick; each list below can only lower it.
    if (globalIndex_ < globalCount) nextTime_ = nextGlobalTick_;

    for (uint32_t c = 0; c < song::kSongChannelCount; ++c) {
        const song::ChannelLists& lists = layout_.channels[c];
        if (lists.noteCount == 0) continue;
        ChannelCursor& cursor = cursors_[c];
        const auto channel = static_cast<uint8_t>(c);

        // At most one program, controller and bend record per list and tick;
        // a second one at the same tick goes out with the next tick, zero
        // samples later.
        EventStream& program = cursor.programs;
        if (due(program, lists.programs)) {
            // The value is a uint8_t, so the added delta wraps modulo 256.
            program.value[0] +=
                song::recordValue(program.record, lists.programs.count, kFirstValuePlane);
            writeEvent(kProgramChange | channel, program.value[0]);
            advance(program, lists.programs);
        }
        considerNext(program, lists.programs);

        for (uint32_t k = 0; k < song::kSongControllerLists; ++k) {
            EventStream& controller = cursor.controllers[k];
            const song::EventList& list = lists.controllers[k];
            if (due(controller, list)) {
                controller.value[0] +=
                    song::recordValue(controller.record, list.count, kFirstValuePlane);
                writeEvent(kController | channel, static_cast<uint8_t>(k + 1), controller.value[0]);
                advance(controller, list);
            }
            considerNext(controller, list);
        }

        EventStream& bend = cursor.bends;
        if (due(bend, lists.bends)) {
            bend.value[0] += song::recordValue(bend.record, lists.bends.count, kFirstValuePlane);
            bend.value[1] += song::recordValue(bend.record, lists.bends.count, kSecondValuePlane);
            writeEvent(kPitchBend | channel, bend.value[0], bend.value[1]);
            advance(bend, lists.bends);
        }
        considerNext(bend, lists.bends);

        EventStream& notes = cursor.notes;
        // Unlike the other lists, every note record at this tick is sent now, note-offs included.
        while (due(notes, lists.notes)) {
            notes.value[0] += song::recordValue(notes.record, lists.notes.count, kFirstValuePlane);
            notes.value[1] += song::recordValue(notes.record, lists.notes.count, kSecondValuePlane);
            writeEvent(kNoteOn | channel, notes.value[0], notes.value[1]);
            advance(notes, lists.notes);
            // Only tick passes true; render passes false, so the sound thread never grows
            // syncEvents_.
            if (captureSync) {
                captureSyncEvent(static_cast<int32_t>(c), notes.value[0], notes.value[1]);
            }
        }
        considerNext(notes, lists.notes);
    }

    // Sends a block even when nothing was due; it then holds only the end byte.
    flushEvents();
    // Nothing pending in any list: the song is over and render keeps the synth running without
    // events.
    if (nextTime_ == kNoEvent) state_ = PlayerState::Stopped;
}

void SongPlayer::writeStatus(uint8_t status, uint32_t dataBytes) {
    // A full block goes to the synth as it is; the next one starts afresh with a status byte.
    if (eventBlockSize_ + 1 + dataBytes + 1 > kEventBlockSize) flushEvents();
    // Running status: consecutive events with the same status byte write it once.
    if (status != lastStatus_) {
        eventBlock_[eventBlockSize_++] = status;
        lastStatus_ = status;
    }
}

void SongPlayer::writeEvent(uint8_t status, uint8_t data1) {
    writeStatus(status, 1);
    eventBlock_[eventBlockSize_++] = data1;
}

void SongPlayer::writeEvent(uint8_t status, uint8_t data1, uint8_t data2) {
    writeStatus(status, 2);
    eventBlock_[eventBlockSize_++] = data1;
    eventBlock_[eventBlockSize_++] = data2;
}

void SongPlayer::flushEvents() {
    // The size passed to the tap includes this end byte.
    eventBlock_[eventBlockSize_++] = kEndOfBlock;
    engine_.processEvents(eventBlock_);
    if (eventTap_ != nullptr) eventTap_(eventTapContext_, eventBlock_, eventBlockSize_);
    eventBlockSize_ = 0;
    lastStatus_ = 0;
}

void SongPlayer::captureSyncEvent(int32_t channel, int32_t note, int32_t velocity) {
    // A step's key, as stepKey builds it from the table, so the note is stamped with the start of
    // the 32nd-note step it falls in.
    const uint32_t key =
        bar_ * kStepsPerBar + (beat_ * kTicksPerBeatAssumed + tick_) / kTicksPerStepAssumed;
    // A step missing from the table reads as 0 ms.
    const auto found = stepTimes_.find(key);
    const int32_t milliseconds = found == stepTimes_.end() ? 0 : found->second;
    syncEvents_.push_back(
        SyncEvent{channel, note, velocity, int64_t{milliseconds} * kNanosecondsPerMillisecond});
}

void SongPlayer::updateSamplesToNextEvent() {
    if (state_ != PlayerState::Playing) {
        samplesToNextEvent_ = kNoEvent;
        return;
    }
    // The remainder passed in carries the fraction of a sample left from this gap into the next
    // one.
    samplesToNextEvent_ = layout_.exactClock
                              ? mulDivExact(nextTime_, time_, samplesPerBeatScaled_,
                                            layout_.ticksPerBeatScaled, exactRemainder_)
                              : mulDivRemainder(nextTime_, time_, samplesPerBeatScaled_,
                                                layout_.ticksPerBeatScaled, tickRemainder_);
}

void SongPlayer::play(int32_t time) {
    if (!valid_ || sampleRate_ == 0 || timeUnitsPerSecond_ == 0) return;
    stop();
    reset();
    // render writes silence while valid_ is false, so nothing sounds during the seek.
    valid_ = false;

    // A target past the 32-bit sample counter (or before the start) is clamped to it.
    const int64_t wanted = int64_t{time} * int64_t{sampleRate_} / int64_t{timeUnitsPerSecond_};
    // Example: 1500 units at 44100 Hz and 1000 units per second gives 66150 samples.
    const auto target =
        static_cast<uint32_t>(std::clamp<int64_t>(wanted, 0, std::numeric_limits<uint32_t>::max()));

    state_ = PlayerState::Playing;
    // Zero samples to go, so the first pass sends the first event tick at once.
    samplesToNextEvent_ = 0;
    tickRemainder_ = 0;
    exactRemainder_ = 0;
    uint32_t position = 0;
    if (target != 0) {
        // Seeking sends every earlier event to the synth, without rendering.
        do {
            if (state_ != PlayerState::Playing) break;
            // position is the sample at which the events just about to be sent fall.
            position += samplesToNextEvent_;
            tick();
            updateSamplesToNextEvent();
        } while (position + samplesToNextEvent_ < target);
    }
    // Leaves the part of the last gap past the target: position 66000, gap 500, target 66150 leave
    // 350 samples to the next event.
    samplesToNextEvent_ -= target - position;
    valid_ = true;
    // Built after the seek, so notes captured during it read from the map as it stood before.
    rebuildStepTimeMap();
    reserveSyncEvents();
}

void SongPlayer::stop() {
    if (valid_) state_ = PlayerState::Off;
}

void SongPlayer::render(float* buffer, uint32_t frames) {
    if (buffer == nullptr) return;
    // Off or invalid gives zeros; a Stopped player still renders the synth so sounding notes can
    // fade.
    if (!valid_ || state_ == PlayerState::Off) {
        std::fill(buffer, buffer + 2 * size_t{frames}, 0.0f);
        renderedFrames_ += frames;
        return;
    }
    uint32_t remaining = frames;
    while (remaining > 0) {
        uint32_t count = remaining;
        // Only a playing player stops at the next event; a stopped one renders the whole request
        // in calls of at most 2^30 frames.
        if (state_ == PlayerState::Playing) count = std::min(count, samplesToNextEvent_);
        count = std::min(count, kLargestRenderCall);
        if (count > 0) {
            engine_.render(buffer, static_cast<int32_t>(count), nullptr, 0);
            buffer += 2 * size_t{count};
            remaining -= count;
            renderedFrames_ += count;
            if (state_ == PlayerState::Playing) samplesToNextEvent_ -= count;
        }
        // Also reached with count 0 when events were due at the start of the call.
        if (state_ == PlayerState::Playing && samplesToNextEvent_ == 0) {
            sendDueEvents(false);
            updateSamplesToNextEvent();
        }
    }
}

std::vector<StepPosition> SongPlayer::calcPositions() const {
    if (!valid_) return {};
    const auto count =
        static_cast<uint32_t>(song::stepCount(layout_));  // at most song::kMaxStepCount
    std::vector<StepPosition> steps(count);

    // Tempo and signature start at 4/4 and 500000 us per beat until the first global record takes
    // effect.
    uint32_t global = 0;
    uint32_t lastRecordTick = 0;
    uint32_t stepsPerBar = kStepsPerWhole;
    uint32_t microsecondsPerBeat = kDefaultMicrosecondsPerBeat;
    uint32_t bar = 0;
    uint32_t step = 0;
    double time = 0.0;
    for (uint32_t i = 0; i < count; ++i) {
        if (global < layout_.globalCount) {
            const song::GlobalRecord record =
                song::globalRecord(layout_.globalRecords, layout_.globalCount, global);
            const uint32_t recordTick = lastRecordTick + record.delta;
            // A step's tick is ticksPerBeat * i / 8 (8 steps per beat); at most one global record
            // takes effect per step, once that tick reaches the record's absolute tick.
            if ((layout_.ticksPerBeat * i) >> 3 >= recordTick) {
                // 3/4 gives 24 steps per bar and 6/8 gives 24 as well.
                stepsPerBar = record.numerator * kStepsPerWhole / record.denominator;
                microsecondsPerBeat = record.microsecondsPerBeat;
                ++global;
                lastRecordTick = recordTick;
            }
        }
        // The time is truncated when stored, but summed as a double so the 62.5-unit fractions do
        // not drift.
        steps[i] = StepPosition{static_cast<int32_t>(time), bar << 16 | step << 8 | stepsPerBar};
        ++step;
        if (step == stepsPerBar) {
            ++bar;
            step = 0;
        }
        time +=
            static_cast<double>(timeUnitsPerSecond_ * microsecondsPerBeat) / kStepDurationDivisor;
    }
    return steps;
}

void SongPlayer::rebuildStepTimeMap() {
    const std::vector<StepPosition> steps = calcPositions();
    // Entries are overwritten key by key; keys of an earlier song that this one lacks stay in the
    // map.
    for (const StepPosition& step : steps) stepTimes_[stepKey(step.position)] = step.time;
}

size_t SongPlayer::noteEventCount() const {
    size_t notes = 0;
    for (const song::ChannelLists& channel : layout_.channels) notes += channel.notes.count;
    return notes;
}

void SongPlayer::reserveSyncEvents() {
    // Room for every note event of the song: a dry run captures them all
    // without growing the vector step by step.
    syncEvents_.reserve(syncEvents_.size() + noteEventCount());
}

// The swap hands back the captured events and leaves syncEvents_ empty with room for the song's
// note records.
std::vector<SyncEvent> SongPlayer::takeSyncEvents() {
    // The player keeps a vector with room for the whole song for the next
    // captures.
    std::vector<SyncEvent> events;
    events.reserve(noteEventCount());
    events.swap(syncEvents_);
    return events;
}

}  // namespace music
