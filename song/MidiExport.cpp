#include "song/MidiExport.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "song/SequencerClock.h"

namespace song {

namespace {

constexpr uint32_t kMaxDivision = 0x7FFF;
constexpr uint32_t kMaxMidiTempo = 0xFFFFFF;
constexpr uint8_t kMaxDenominator = 128;
constexpr uint32_t kDefaultTempo = 500000;  // 120 beats per minute before any record

// The show's rate and its engine's control step there: an event acts from
// the first step boundary at or after its frame.
constexpr uint32_t kShowRate = 44100;
constexpr uint32_t kControlStep = 128;
constexpr double kFramesPerMicrosecond = kShowRate / 1e6;
// How far inside its control step each event is placed, for hosts that
// count time their own way and round differently.
constexpr double kMarginFrames = 16.0;

// Sequencer-specific payloads: 0x7D (the ID for non-commercial use), the
// name, the kind of record.
const std::string kTarskTag = std::string("\x7D", 1) + "Tarsk";
constexpr char kRecordKind = 'R';
constexpr char kEndKind = 'E';
constexpr char kReleaseKind = 'C';

bool powerOfTwo(uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

void putBigEndian(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>(value >> shift));
}

// A channel event with the place the player gives it within its tick: the
// player sends one record of each program, controller and bend list per
// pass over a tick (a second one at the same tick comes in the next pass),
// programs, then controllers 1..7, then bends, then every note of the tick.
struct Ordered {
    MidiEvent event;
    uint32_t pass = 0;
    uint32_t kind = 0;
};

constexpr uint32_t kProgramKind = 0;
constexpr uint32_t kFirstControllerKind = 1;
constexpr uint32_t kBendKind = kFirstControllerKind + kControllers;
constexpr uint32_t kNoteKind = kBendKind + 1;

template <class Make>
void addList(const std::vector<EventSource>& list, uint32_t kind, bool onePass, Make make,
             std::vector<Ordered>& out) {
    uint32_t pass = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        pass = i > 0 && list[i].tick == list[i - 1].tick && !onePass ? pass + 1 : 0;
        out.push_back({make(list[i]), pass, kind});
    }
}

std::vector<MidiEvent> channelEvents(const ChannelSource& channel, int number) {
    const auto status = [number](uint8_t kind) { return static_cast<uint8_t>(kind | number); };
    std::vector<Ordered> events;
    addList(
        channel.programs, kProgramKind, false,
        [&](const EventSource& e) { return midiMessage(e.tick, status(kMidiProgram), e.a); },
        events);
    for (int k = 0; k < kControllers; ++k) {
        addList(
            channel.controllers[k], kFirstControllerKind + k, false,
            [&](const EventSource& e) {
                return midiMessage(e.tick, status(kMidiController), static_cast<uint8_t>(k + 1),
                                   e.a);
            },
            events);
    }
    addList(
        channel.bends, kBendKind, false,
        [&](const EventSource& e) { return midiMessage(e.tick, status(kMidiPitchBend), e.a, e.b); },
        events);
    addList(
        channel.notes, kNoteKind, true,
        [&](const EventSource& e) {
            return midiMessage(e.tick, status(e.b == 0 ? kMidiNoteOff : kMidiNoteOn), e.a, e.b);
        },
        events);
    std::stable_sort(events.begin(), events.end(), [](const Ordered& a, const Ordered& b) {
        if (a.event.tick != b.event.tick) return a.event.tick < b.event.tick;
        if (a.pass != b.pass) return a.pass < b.pass;
        return a.kind < b.kind;
    });
    std::vector<MidiEvent> out;
    out.reserve(events.size());
    for (const Ordered& o : events) out.push_back(o.event);
    return out;
}

// The frames a tick's events may land on in a host: within the control step
// that the player's frame falls in, as continuous time (a host rounds to the
// nearest frame); and the same kMarginFrames inside the step's ends, for
// hosts that count time their own way.
struct Window {
    uint32_t tick = 0;
    double earliest = 0.0;
    double latest = 0.0;
    double earliestInside = 0.0;
    double latestInside = 0.0;
};

Window windowOf(uint32_t tick, uint64_t playerFrame) {
    constexpr double kHalfFrame = 0.5;
    if (playerFrame == 0) {  // before the first step: frame 0 only
        return {tick, -kHalfFrame / 2, kHalfFrame / 2, -kHalfFrame / 2, kHalfFrame / 2};
    }
    const uint64_t step = (playerFrame + kControlStep - 1) / kControlStep;
    const double first = static_cast<double>((step - 1) * kControlStep + 1) - kHalfFrame;
    const double last = static_cast<double>(step * kControlStep) + kHalfFrame;
    return {tick, first, last, first + kMarginFrames, last - kMarginFrames};
}

struct TempoSegment {
    uint32_t tick = 0;
    uint32_t microsecondsPerBeat = 0;
};

// Fits a tempo map to the windows: segments of one tempo as long as one
// tempo keeps every window's events in it, each at the song's nominal tempo
// when that fits and otherwise the nearest tempo that does. A segment starts
// at every song record, and otherwise on a beat where it can (hosts place
// tempo changes on beats). Events are kept kMarginFrames inside their steps,
// except within a segment's first beat, or in a stretch where that alone
// would force a change off the beat.
class TempoFit {
  public:
    TempoFit(uint32_t division, const std::vector<TempoAt>& records)
        : division_(division), records_(records) {}

    std::vector<TempoSegment> fit(const std::vector<Window>& windows) {
        size_t nextRecord = 0;
        size_t first = 0;  // the segment's first window
        for (size_t i = 0; i < windows.size();) {
            const Window& w = windows[i];
            if (nextRecord < records_.size() && records_[nextRecord].tick <= w.tick) {
                const uint32_t at = records_[nextRecord++].tick;
                if (at > start_) {
                    close(at, low_, high_);
                    first = i;
                }
                continue;
            }
            if (w.tick == start_) {  // its time is already fixed
                ++i;
                continue;
            }
            uint32_t low = 0;
            uint32_t high = 0;
            // Within a segment's first beat there is no beat to change on
            // that would make room: those events count their steps' own ends.
            range(w, w.tick - start_ < division_ || w.tick <= strictUntil_, low, high);
            if (std::max(low, low_) <= std::min(high, high_)) {
                low_ = std::max(low, low_);
                high_ = std::min(high, high_);
                last_ = w.tick;
                ++i;
                keepBeat(i < windows.size() ? windows[i].tick : w.tick + division_, w.tick);
                continue;
            }
            if (beat_.tick > start_) {
                // Change on the last beat the segment reached, and go on from there.
                const Beat beat = beat_;
                close(beat.tick, beat.low, beat.high);
                while (i > 0 && windows[i - 1].tick > start_) --i;
                first = i;
                continue;
            }
            if (strictUntil_ < w.tick && last_ > start_) {
                // Within one beat: the steps' own ends before a change off the beat.
                strictUntil_ = w.tick;
                low_ = 1;
                high_ = kMaxMidiTempo;
                last_ = start_;
                beat_ = {};
                i = first;
                continue;
            }
            if (last_ > start_) {
                close(last_, low_, high_);
                first = i;
                continue;
            }
            // Alone in its segment a window always fits, unless it lies beyond
            // any tempo a MIDI file holds: then the nearest.
            low_ = std::min(low, kMaxMidiTempo);
            high_ = std::max(high, low_);
            last_ = w.tick;
            ++i;
        }
        while (nextRecord < records_.size()) {
            const uint32_t at = records_[nextRecord++].tick;
            if (at > start_) close(at, low_, high_);
        }
        segments_.push_back({start_, chosen(low_, high_)});
        return segments_;
    }

    // The tick at which the map reaches frame at the show's rate, or later.
    uint32_t tickAtFrame(double frame) const {
        const uint32_t tempo = segments_.back().microsecondsPerBeat;
        const double ticks = (frame / kFramesPerMicrosecond - startTime_) * division_ / tempo;
        if (start_ >= kMaxMidiTick) return start_;
        const double limit = static_cast<double>(kMaxMidiTick - start_);
        return start_ + static_cast<uint32_t>(std::clamp(std::ceil(ticks), 0.0, limit));
    }

  private:
    // The last beat the segment reached and the tempos that held up to it.
    struct Beat {
        uint32_t tick = 0;
        uint32_t low = 1;
        uint32_t high = kMaxMidiTempo;
    };

    uint32_t nominal() const {
        uint32_t tempo = kDefaultTempo;
        for (const TempoAt& r : records_) {
            if (r.tick <= start_) tempo = r.microsecondsPerBeat;
        }
        return tempo;
    }
    uint32_t chosen(uint32_t low, uint32_t high) const { return std::clamp(nominal(), low, high); }

    // After the windows up to tick: the last beat before the next window.
    void keepBeat(uint32_t next, uint32_t tick) {
        if (next == 0) return;
        const uint32_t beat = (next - 1) / division_ * division_;
        if (beat >= tick && beat > start_) beat_ = {beat, low_, high_};
    }

    // The tempos from the segment's start that put the window's tick in the
    // window (its steps' own ends when strict).
    void range(const Window& w, bool strict, uint32_t& low, uint32_t& high) const {
        const double ticks = w.tick - start_;
        const auto tempoFor = [&](double frame) {
            return (frame / kFramesPerMicrosecond - startTime_) * division_ / ticks;
        };
        const double earliest = strict ? w.earliest : w.earliestInside;
        const double latest = strict ? w.latest : w.latestInside;
        low = static_cast<uint32_t>(
            std::clamp(std::ceil(tempoFor(earliest)), 1.0, static_cast<double>(kMaxMidiTempo) + 1));
        const double top = std::floor(tempoFor(latest));
        high = top < 1.0 ? 0 : static_cast<uint32_t>(std::min<double>(top, kMaxMidiTempo));
    }

    void close(uint32_t at, uint32_t low, uint32_t high) {
        const uint32_t tempo = chosen(low, high);
        segments_.push_back({start_, tempo});
        startTime_ += static_cast<double>(at - start_) * tempo / division_;
        start_ = at;
        last_ = at;
        low_ = 1;
        high_ = kMaxMidiTempo;
        beat_ = {};
    }

    uint32_t division_;
    const std::vector<TempoAt>& records_;
    std::vector<TempoSegment> segments_;
    uint32_t start_ = 0;
    double startTime_ = 0.0;  // microseconds
    uint32_t last_ = 0;       // the segment's last tick with a window
    uint32_t low_ = 1;
    uint32_t high_ = kMaxMidiTempo;
    Beat beat_;
    uint32_t strictUntil_ = 0;  // windows up to this tick count their steps' own ends
};

}  // namespace

MidiEvent midiTarskRecord(const GlobalRecordSource& record) {
    std::string payload = kTarskTag + kRecordKind;
    putBigEndian(payload, record.microsecondsPerBeat);
    payload.push_back(static_cast<char>(record.numerator));
    payload.push_back(static_cast<char>(record.denominator));
    payload.push_back(static_cast<char>(record.unused));
    return midiText(record.tick, kMetaSequencerSpecific, payload);
}

MidiEvent midiTarskEnd(uint32_t lastTick) {
    return midiText(lastTick, kMetaSequencerSpecific, kTarskTag + kEndKind);
}

bool readTarskRecord(const MidiEvent& event, GlobalRecordSource& record) {
    constexpr size_t kSize = 6 + 1 + 4 + 3;
    const std::string& p = event.payload;
    if (event.status != kMidiMeta || event.data1 != kMetaSequencerSpecific || p.size() != kSize ||
        p.compare(0, kTarskTag.size(), kTarskTag) != 0 || p[kTarskTag.size()] != kRecordKind) {
        return false;
    }
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(p[kTarskTag.size() + 1 + i]); };
    record = GlobalRecordSource{};
    record.tick = event.tick;
    record.microsecondsPerBeat =
        uint32_t{byte(0)} << 24 | uint32_t{byte(1)} << 16 | uint32_t{byte(2)} << 8 | byte(3);
    record.numerator = byte(4);
    record.denominator = byte(5);
    record.unused = byte(6);
    // Only what the export writes: a tempo and signature a MIDI file holds.
    return record.microsecondsPerBeat != 0 && record.microsecondsPerBeat <= kMaxMidiTempo &&
           powerOfTwo(record.denominator) && record.denominator <= kMaxDenominator;
}

bool isTarskEnd(const MidiEvent& event) {
    return event.status == kMidiMeta && event.data1 == kMetaSequencerSpecific &&
           event.payload == kTarskTag + kEndKind;
}

MidiEvent midiTarskRelease(uint32_t tick) {
    return midiText(tick, kMetaSequencerSpecific, kTarskTag + kReleaseKind);
}

bool isTarskRelease(const MidiEvent& event) {
    return event.status == kMidiMeta && event.data1 == kMetaSequencerSpecific &&
           event.payload == kTarskTag + kReleaseKind;
}

bool songToMidi(const SongSource& song, const std::string& songName, MidiFile& midi,
                std::string& error) {
    if (song.ticksPerBeat == 0 || song.ticksPerBeat > kMaxDivision) {
        error = std::to_string(song.ticksPerBeat) +
                " ticks per beat do not fit a MIDI file's division (1 to 32767)";
        return false;
    }
    midi = MidiFile{};
    midi.format = 1;
    midi.division = static_cast<uint16_t>(song.ticksPerBeat);

    std::vector<GlobalRecordSource> records = song.globalRecords;
    std::stable_sort(
        records.begin(), records.end(),
        [](const GlobalRecordSource& a, const GlobalRecordSource& b) { return a.tick < b.tick; });
    std::vector<TempoAt> tempos;
    for (const GlobalRecordSource& record : records) {
        if (record.microsecondsPerBeat == 0 || record.microsecondsPerBeat > kMaxMidiTempo) {
            error = "a tempo of " + std::to_string(record.microsecondsPerBeat) +
                    " microseconds per beat does not fit a MIDI file (1 to 16777215)";
            return false;
        }
        if (!powerOfTwo(record.denominator) || record.denominator > kMaxDenominator) {
            error = "a time signature of " + std::to_string(record.numerator) + "/" +
                    std::to_string(record.denominator) +
                    " has no MIDI form: the denominator must be a power of two up to 128";
            return false;
        }
        tempos.push_back({record.tick, record.microsecondsPerBeat});
    }

    // The channels' events, and every tick at which the player sends something.
    std::vector<MidiTrack> channelTracks;
    std::vector<uint32_t> playerTicks;
    std::vector<uint32_t> eventTicks;
    for (const GlobalRecordSource& record : records) playerTicks.push_back(record.tick);
    for (int c = 0; c < kChannels; ++c) {
        const ChannelSource& channel = song.channels[c];
        if (channel.notes.empty()) continue;  // the image keeps nothing else for it
        MidiTrack track;
        track.events.push_back(
            midiText(0, kMetaTrackName,
                     channel.name.empty() ? "channel " + std::to_string(c) : channel.name));
        for (MidiEvent& e : channelEvents(channel, c)) {
            eventTicks.push_back(e.tick);
            track.events.push_back(std::move(e));
        }
        channelTracks.push_back(std::move(track));
    }
    playerTicks.insert(playerTicks.end(), eventTicks.begin(), eventTicks.end());
    for (std::vector<uint32_t>* ticks : {&playerTicks, &eventTicks}) {
        std::sort(ticks->begin(), ticks->end());
        ticks->erase(std::unique(ticks->begin(), ticks->end()), ticks->end());
    }

    // Where the player sends each tick, and the tempo map that keeps a host
    // there. With the exact clock the player is where a host puts each event
    // on the song's own records: no window narrows their tempos.
    std::vector<Window> windows;
    if (!song.exactClock) {
        const std::vector<uint64_t> frames =
            playerFrames(song.ticksPerBeat, tempos, playerTicks, kShowRate);
        windows.reserve(eventTicks.size());
        size_t at = 0;
        for (uint32_t tick : eventTicks) {
            while (playerTicks[at] != tick) ++at;
            windows.push_back(windowOf(tick, frames[at]));
        }
    }
    TempoFit fit(song.ticksPerBeat, tempos);
    const std::vector<TempoSegment> segments = fit.fit(windows);

    // The end: past the song and its tail as a render of it lasts, with room
    // for a host's rounding, and never before the song's last tick or event.
    const double renderedFrames =
        static_cast<double>(songLengthFrames(song.ticksPerBeat, tempos, song.lastTick, kShowRate)) +
        std::round(kSongTailSeconds * kShowRate);
    uint32_t end = std::max(fit.tickAtFrame(renderedFrames + kMarginFrames), song.lastTick);
    if (!eventTicks.empty()) end = std::max(end, eventTicks.back() + 1);

    MidiTrack tempo;
    tempo.events.push_back(midiText(0, kMetaTrackName, songName));
    tempo.events.push_back(midiText(
        0, kMetaText,
        "Tarsk song " + songName + ", " + std::to_string(song.ticksPerBeat) + " ticks per beat"));
    // The song's records: the signature for the host, and the record itself
    // for the import; the tempo is the fitted map's.
    for (const GlobalRecordSource& r : records) {
        tempo.events.push_back(midiTimeSignature(r.tick, r.numerator, r.denominator, r.unused));
        GlobalRecordSource kept = r;
        if (song.exactClock) kept.unused = static_cast<uint8_t>(kept.unused | kExactClockFlag);
        tempo.events.push_back(midiTarskRecord(kept));
    }
    uint32_t lastTempo = 0;
    for (const TempoSegment& segment : segments) {
        if (segment.microsecondsPerBeat == lastTempo) continue;
        tempo.events.push_back(midiTempo(segment.tick, segment.microsecondsPerBeat));
        lastTempo = segment.microsecondsPerBeat;
    }
    tempo.events.push_back(midiTarskEnd(song.lastTick));
    tempo.events.push_back(midiTarskRelease(end));
    std::stable_sort(tempo.events.begin(), tempo.events.end(),
                     [](const MidiEvent& a, const MidiEvent& b) { return a.tick < b.tick; });
    tempo.endTick = end;
    midi.tracks.push_back(std::move(tempo));

    // Notes still held at the end are released there, key by key.
    for (MidiTrack& track : channelTracks) {
        std::map<uint8_t, int> held;
        uint8_t status = 0;
        for (const MidiEvent& e : track.events) {
            if (e.status == kMidiMeta) continue;
            status = static_cast<uint8_t>(kMidiNoteOff | e.channel());
            if (e.kind() == kMidiNoteOn && e.data2 > 0) {
                ++held[e.data1];
            } else if ((e.kind() == kMidiNoteOff || e.kind() == kMidiNoteOn) && held[e.data1] > 0) {
                --held[e.data1];
            }
        }
        for (const auto& [key, count] : held) {
            for (int i = 0; i < count; ++i)
                track.events.push_back(midiMessage(end, status, key, 0));
        }
        track.endTick = end;
        midi.tracks.push_back(std::move(track));
    }
    return true;
}

}  // namespace song
