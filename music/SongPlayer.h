// SongPlayer: the sequencer that turns a song image into sound. It keeps a
// cursor in every event list, works out in integer arithmetic how many output
// samples lie between one event tick and the next, sends every event due at a
// tick to the synth as one block of MIDI-like bytes, and lets the synth render
// in between, so each event lands on its exact sample. It can seek to a time,
// and tick (a seek, a dry run) records a SyncEvent for every note event it
// sends, stamped with the start of the note's 32nd-note step taken from a step
// table of the whole song.
//
// Threads: render runs on the sound thread and neither locks nor allocates:
// the events it sends on its own are not captured. open, play, tick, stop,
// calcPositions and takeSyncEvents run on the main thread while render does
// not (the owner stops the stream first); nothing is locked.
//
// The player holds the synth engine, a few megabytes: keep it on the heap.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "song/SequencerClock.h"
#include "song/SongImage.h"
#include "synth/SynthEngine.h"

namespace music {

enum class PlayerState : uint32_t { Off = 0, Stopped = 1, Playing = 2 };

// A note event as the picture side sees it (note-offs have velocity 0).
struct SyncEvent {
    int32_t channel = 0;
    int32_t note = 0;
    int32_t velocity = 0;
    int64_t time = 0;  // nanoseconds from the start of the song
};

// One 32nd-note step of the song: its start in time units (milliseconds) and
// its position, (bar << 16) | (step in bar << 8) | steps per bar.
struct StepPosition {
    int32_t time = 0;
    uint32_t position = 0;
};

// stepKey (bar * 32 + step in bar) -> the step's start in milliseconds.
using StepTimeMap = std::unordered_map<uint32_t, int32_t>;

// A running cursor in one event list.
struct EventStream {
    const uint8_t* record = nullptr;  // plane-0 byte of the current record
    uint32_t index = 0;
    uint32_t nextTick = 0;  // absolute tick of the current record
    uint8_t value[2] = {};  // running values (note and velocity, low and high bend byte, ...)
};

struct ChannelCursor {
    EventStream notes;
    EventStream programs;
    EventStream bends;
    EventStream controllers[song::kSongControllerLists];
};

// The sequencer's sample arithmetic (song/SequencerClock.h), shared with
// whatever places events where the player does.
using song::defaultSamplesPerBeatScaled;
using song::mulDivExact;
using song::mulDivRemainder;
using song::samplesPerBeatScaled;

// Called with every event block sent to the synth (ending in 0xFD), for tools and tests.
using EventTap = void (*)(void* context, const uint8_t* block, uint32_t size);

class SongPlayer {
  public:
    static constexpr uint32_t kEventBlockSize = 4096;
    static constexpr uint32_t kNoEvent = 0xFFFFFFFF;
    static constexpr uint32_t kDefaultTimeUnitsPerSecond = 1000;

    SongPlayer() = default;
    SongPlayer(const SongPlayer&) = delete;
    SongPlayer& operator=(const SongPlayer&) = delete;

    // Parses the image (which must outlive the player) and resets. Returns
    // whether the player is valid; an invalid player renders silence.
    bool open(std::span<const uint8_t> image, uint32_t sampleRate);
    // Parses without touching the play state; parseError() tells why it failed.
    bool parse(std::span<const uint8_t> image);
    // Rewinds every cursor and reinitialises the synth.
    void reset();
    // Sends every event due at the next event tick (only while Playing) and
    // captures its note events.
    void tick();
    // Seeks to the time (in time units) and starts playing.
    void play(int32_t time);
    void stop();
    // Writes frames interleaved stereo frames.
    void render(float* buffer, uint32_t frames);
    // The step table of the whole song; empty when not valid.
    std::vector<StepPosition> calcPositions() const;
    // Moves the captured sync events out.
    std::vector<SyncEvent> takeSyncEvents();

    void setTimeUnitsPerSecond(uint32_t units) { timeUnitsPerSecond_ = units; }
    void setValid(bool valid) { valid_ = valid; }
    void setEventTap(EventTap tap, void* context) {
        eventTap_ = tap;
        eventTapContext_ = context;
    }

    bool valid() const { return valid_; }
    PlayerState state() const { return state_; }
    const char* parseError() const { return parseError_.message; }
    const song::SongLayout& layout() const { return layout_; }
    uint32_t time() const { return time_; }
    uint32_t nextTime() const { return nextTime_; }
    uint32_t samplesToNextEvent() const { return samplesToNextEvent_; }
    uint32_t samplesPerBeatScaled() const { return samplesPerBeatScaled_; }
    uint32_t bar() const { return bar_; }
    uint32_t beat() const { return beat_; }
    uint32_t tickInBeat() const { return tick_; }
    uint64_t renderedFrames() const { return renderedFrames_; }
    const synth::SynthEngine& engine() const { return engine_; }

  private:
    void advancePosition(uint32_t ticks);
    void updateSamplesToNextEvent();
    bool due(const EventStream& stream, const song::EventList& list) const;
    void advance(EventStream& stream, const song::EventList& list);
    void considerNext(const EventStream& stream, const song::EventList& list);
    void writeEvent(uint8_t status, uint8_t data1);
    void writeEvent(uint8_t status, uint8_t data1, uint8_t data2);
    void writeStatus(uint8_t status, uint32_t dataBytes);
    void flushEvents();
    void sendDueEvents(bool captureSync);
    void captureSyncEvent(int32_t channel, int32_t note, int32_t velocity);
    void rebuildStepTimeMap();
    void reserveSyncEvents();
    size_t noteEventCount() const;

    PlayerState state_ = PlayerState::Off;
    uint32_t time_ = 0;  // tick of the events sent last
    uint32_t nextTime_ = kNoEvent;

    // Tempo and time signature in force.
    uint32_t globalIndex_ = 0;
    uint32_t nextGlobalTick_ = 0;
    uint32_t samplesPerBeatScaled_ = 0;  // 10000 * samples per beat
    uint32_t numerator_ = 4;
    uint32_t denominator_ = 4;
    uint32_t unusedGlobal_ = 8;

    // Musical position of the events sent last.
    uint32_t bar_ = 0;
    uint32_t beat_ = 0;  // quarter notes within the bar
    uint32_t tick_ = 0;  // ticks within the beat

    ChannelCursor cursors_[song::kSongChannelCount];
    uint32_t samplesToNextEvent_ = 0;
    uint32_t tickRemainder_ = 0;
    uint64_t exactRemainder_ = 0;  // the exact clock's carry (layout_.exactClock)

    // Main thread only: captured by tick, read by takeSyncEvents.
    std::vector<SyncEvent> syncEvents_;
    StepTimeMap stepTimes_;

    synth::SynthEngine engine_{};
    uint32_t timeUnitsPerSecond_ = kDefaultTimeUnitsPerSecond;
    bool valid_ = false;
    song::SongLayout layout_;
    song::SongParseError parseError_;
    uint32_t sampleRate_ = 0;
    // Globals handed to the synth: a block shorter than the synth reads is padded with zeros.
    uint8_t globals_[synth::kGlobalParamCount] = {};

    uint8_t eventBlock_[kEventBlockSize] = {};
    uint32_t eventBlockSize_ = 0;
    uint32_t lastStatus_ = 0;  // 0: the block's next event writes its status
    EventTap eventTap_ = nullptr;
    void* eventTapContext_ = nullptr;
    uint64_t renderedFrames_ = 0;
};

}  // namespace music
