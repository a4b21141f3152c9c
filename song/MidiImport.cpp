#include "song/MidiImport.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <iterator>
#include <map>
#include <optional>
#include <set>

#include "song/MidiExport.h"
#include "song/SongEvents.h"
#include "song/SongImage.h"
#include "song/SongWriter.h"

namespace song {

namespace {

constexpr uint32_t kDefaultTempo = 500000;  // 120 beats per minute until a tempo event
constexpr uint8_t kDefaultSpare = 8;        // 32nd notes per quarter
constexpr int kKeys = 128;
constexpr uint8_t kSustainPedal = 64;
constexpr uint8_t kPedalDown = 64;      // values from here up hold the notes
constexpr uint8_t kAllSoundOff = 120;   // ends every note of the channel, pedalled or not
constexpr uint8_t kAllNotesOff = 123;   // a note-off for every key of the channel
constexpr uint32_t kMaxGap = 0xFFFFFF;  // three delta planes
constexpr uint32_t kStepsPerBeat = 8;   // the step table's 32nd notes
constexpr uint32_t kQuartersPerWhole = 4;

struct Rescale {
    uint32_t from = 1;
    uint32_t to = 1;
    uint32_t moved = 0;
    double largest = 0.0;  // in the file's ticks

    // Saturates: a tick beyond 32 bits is beyond what an image can store, and
    // the length check refuses it.
    uint32_t operator()(uint32_t tick) {
        if (from == to) return tick;
        const uint64_t scaled = uint64_t{tick} * to;
        const uint64_t rounded = (scaled + from / 2) / from;
        if (scaled % from != 0) {
            ++moved;
            const uint64_t back = rounded * from;
            const uint64_t off = back > scaled ? back - scaled : scaled - back;
            largest = std::max(largest, static_cast<double>(off) / to);
        }
        return static_cast<uint32_t>(std::min<uint64_t>(rounded, UINT32_MAX));
    }
};

struct Placed {
    uint32_t tick = 0;  // in the song's ticks
    const MidiEvent* event = nullptr;
    int track = 0;
};

// Where an event came from, for messages: "track 2, tick 960 (byte 118)".
std::string origin(const Placed& placed) {
    return "track " + std::to_string(placed.track + 1) + ", tick " +
           std::to_string(placed.event->tick) + " (byte " + std::to_string(placed.event->offset) +
           ")";
}

std::string plural(uint32_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// "3", "0, 4, 9", "0–15": runs of three or more as ranges.
std::string channelList(const std::set<int>& channels) {
    std::string text;
    for (auto it = channels.begin(); it != channels.end();) {
        int last = *it;
        auto next = std::next(it);
        while (next != channels.end() && *next == last + 1) {
            last = *next;
            ++next;
        }
        if (!text.empty()) text += ", ";
        if (last - *it >= 2) {
            text += std::to_string(*it) + "\u2013" + std::to_string(last);
        } else {
            for (int c = *it; c <= last; ++c) text += (c == *it ? "" : ", ") + std::to_string(c);
        }
        it = next;
    }
    return text;
}

// Skipped events by kind, each kind one line with its channels and counts.
// A kind's text may hold "#", where its numbers go (controller numbers).
class Skips {
  public:
    void add(const std::string& what, int channel, int number = -1, uint32_t count = 1,
             const std::string& after = "") {
        Kind& kind = kinds_[what];
        kind.total += count;
        kind.channels[channel] += count;
        if (number >= 0) kind.numbers.insert(number);
        kind.after = after;
    }
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& [what, kind] : kinds_) {
            std::string text = what;
            if (const size_t mark = text.find('#'); mark != std::string::npos) {
                std::string numbers = kind.numbers.size() == 1 ? " " : "s ";
                bool first = true;
                for (int number : kind.numbers) {
                    numbers += (first ? "" : ", ") + std::to_string(number);
                    first = false;
                }
                text.replace(mark, 1, numbers);
            }
            std::string line = "skipped " + plural(kind.total, "event", "events") + ": " + text;
            std::set<int> channels;
            std::set<uint32_t> counts;
            for (const auto& [channel, count] : kind.channels) {
                channels.insert(channel);
                counts.insert(count);
            }
            if (channels.size() == 1) {
                line += " on channel " + channelList(channels);
            } else if (counts.size() == 1) {
                line += " on channels " + channelList(channels) + " (" +
                        std::to_string(*counts.begin()) + " each)";
            } else {
                line += " on channels";
                bool first = true;
                for (const auto& [channel, count] : kind.channels) {
                    line += (first ? " " : ", ") + std::to_string(channel) + " (" +
                            std::to_string(count) + ")";
                    first = false;
                }
            }
            out.push_back(line + kind.after);
        }
        return out;
    }

  private:
    struct Kind {
        uint32_t total = 0;
        std::map<int, uint32_t> channels;
        std::set<int> numbers;
        std::string after;
    };
    std::map<std::string, Kind> kinds_;
};

// A track's name, when the track plays on exactly one channel.
void nameChannels(const MidiFile& midi, SongSource& song) {
    for (const MidiTrack& track : midi.tracks) {
        std::string name;
        int channel = -1;
        bool oneChannel = true;
        for (const MidiEvent& event : track.events) {
            if (event.status == kMidiMeta) {
                if (event.data1 == kMetaTrackName && name.empty()) name = event.payload;
                continue;
            }
            if (channel >= 0 && channel != event.channel()) oneChannel = false;
            channel = event.channel();
        }
        if (channel < 0 || !oneChannel || name.empty()) continue;
        if (name == "channel " + std::to_string(channel)) continue;  // no role, only a number
        for (char& c : name) {
            if (static_cast<unsigned char>(c) <= ' ' || c == '#' || c == '"') c = '-';
        }
        if (song.channels[channel].name.empty()) song.channels[channel].name = name;
    }
}

// Tempo and signature events as records, checked against what a song holds.
bool readTempo(const std::vector<Placed>& metas, SongSource& song, std::string& error) {
    GlobalRecordSource current;
    current.microsecondsPerBeat = kDefaultTempo;
    current.unused = kDefaultSpare;
    for (size_t i = 0; i < metas.size();) {
        const uint32_t tick = metas[i].tick;
        bool changed = false;
        for (; i < metas.size() && metas[i].tick == tick; ++i) {
            const MidiEvent& event = *metas[i].event;
            if (event.data1 == kMetaTempo) {
                current.microsecondsPerBeat = midiTempoValue(event);
                if (current.microsecondsPerBeat > kMaxMicrosecondsPerBeat) {
                    error = origin(metas[i]) + ": a tempo of " +
                            std::to_string(current.microsecondsPerBeat) +
                            " microseconds per beat; the synth's sequencer plays 1 to " +
                            std::to_string(kMaxMicrosecondsPerBeat);
                    return false;
                }
                changed = true;
            } else if (event.data1 == kMetaTimeSignature) {
                current.numerator = static_cast<uint8_t>(event.payload[0]);
                current.denominator = static_cast<uint8_t>(1u << event.payload[1]);
                current.unused = static_cast<uint8_t>(event.payload[3] & 0x7F);
                if (current.numerator * kQuartersPerWhole < current.denominator) {
                    error =
                        origin(metas[i]) + ": a time signature of " +
                        std::to_string(current.numerator) + "/" +
                        std::to_string(current.denominator) +
                        " has no whole quarter note per bar, which the song's bar counter needs";
                    return false;
                }
                changed = true;
            }
        }
        if (!changed) continue;
        current.tick = tick;
        song.globalRecords.push_back(current);
    }
    return true;
}

// Tarsk's own export carries the song's records and last tick beside the
// tempo map its player plays: those stand for the song, and the note-offs
// the export added where it releases what the song leaves held go; songEnd
// gets the song's last tick when the file names it. false for any other file.
bool readTarskRecords(const std::vector<Placed>& metas, std::vector<Placed>& messages,
                      SongSource& song, std::optional<uint32_t>& songEnd) {
    bool tarsk = false;
    std::optional<uint32_t> end;
    std::optional<uint32_t> release;
    for (const Placed& placed : metas) {
        GlobalRecordSource record;
        if (readTarskRecord(*placed.event, record)) {
            record.tick = placed.tick;
            song.globalRecords.push_back(record);
            tarsk = true;
        } else if (isTarskEnd(*placed.event)) {
            end = placed.tick;
            tarsk = true;
        } else if (isTarskRelease(*placed.event)) {
            release = placed.tick;
        }
    }
    if (release) {
        std::erase_if(messages, [&](const Placed& placed) {
            const MidiEvent& e = *placed.event;
            const bool noteOff =
                e.kind() == kMidiNoteOff || (e.kind() == kMidiNoteOn && e.data2 == 0);
            return placed.tick == *release && noteOff;
        });
    }
    songEnd = end;
    return tarsk;
}

// The lists of one channel in the order of EventSource lists: notes,
// programs, bends, controllers 1 to 7. Each keeps where its events came from.
constexpr int kLists = 3 + kControllers;
constexpr int kNoteList = 0;
constexpr int kProgramList = 1;
constexpr int kBendList = 2;

struct ChannelImport {
    struct Note {
        EventSource event;
        Placed from;
    };
    std::vector<Note> notes;
    std::deque<size_t> sounding[kKeys];    // note-ons still held, oldest first
    std::vector<size_t> sustained[kKeys];  // released while the pedal was down
    bool pedal = false;
    std::vector<Placed> origins[kLists];     // every kept event's source, by list
    std::set<std::pair<int, int>> programs;  // programs asked for: the bank's, the file's number
    bool programKnown = false;               // a note or a program change came: 0 is settled
};

class NoteReader {
  public:
    NoteReader(SongSource& song, Skips& skips) : song_(song), skips_(skips) {}

    uint32_t lengthened = 0;
    std::set<int> lengthenedChannels;
    uint32_t pedalled = 0;  // notes the pedal held past their note-offs
    std::set<int> pedalledChannels;

    void read(const Placed& placed, const ProgramMap& programMap) {
        const MidiEvent& e = *placed.event;
        const int c = e.channel();
        ChannelImport& in = channels[c];
        ChannelSource& channel = song_.channels[c];
        const uint32_t tick = placed.tick;
        switch (e.kind()) {
            case kMidiNoteOn:
            case kMidiNoteOff: {
                if (e.kind() == kMidiNoteOn && e.data2 > 0) {
                    // A key struck again ends its pedalled note first.
                    std::vector<size_t>& held = in.sustained[e.data1];
                    for (size_t index : held) end(c, index, tick, placed);
                    held.clear();
                    in.sounding[e.data1].push_back(in.notes.size());
                    in.notes.push_back({{tick, e.data1, e.data2, 0}, placed});
                    // The channel starts on program 0, asked for if a note comes before a change.
                    if (!in.programKnown) in.programs.insert({0, 0});
                    in.programKnown = true;
                    break;
                }
                if (in.sounding[e.data1].empty()) {
                    skips_.add("note-off with no note sounding", c);
                    break;
                }
                release(c, e.data1, tick, placed);
                break;
            }
            case kMidiProgram: {
                const uint8_t program = programMap.to[e.data1];
                channel.programs.push_back({tick, program, 0, 0});
                in.origins[kProgramList].push_back(placed);
                in.programs.insert({program, e.data1});
                in.programKnown = true;
                break;
            }
            case kMidiController:
                if (e.data1 >= 1 && e.data1 <= kControllers) {
                    channel.controllers[e.data1 - 1].push_back({tick, e.data2, 0, 0});
                    in.origins[3 + e.data1 - 1].push_back(placed);
                } else if (e.data1 == kSustainPedal) {
                    const bool down = e.data2 >= kPedalDown;
                    if (in.pedal && !down) releasePedal(c, tick, placed);
                    in.pedal = down;
                } else if (e.data1 == kAllNotesOff) {
                    // As a note-off for every sounding key: the pedal still holds them.
                    for (int key = 0; key < kKeys; ++key) {
                        while (!in.sounding[key].empty()) release(c, key, tick, placed);
                    }
                } else if (e.data1 == kAllSoundOff) {
                    for (int key = 0; key < kKeys; ++key) {
                        while (!in.sounding[key].empty()) {
                            end(c, in.sounding[key].front(), tick, placed);
                            in.sounding[key].pop_front();
                        }
                    }
                    releasePedal(c, tick, placed);
                } else {
                    skips_.add("controller# (the synth follows 1 to 7)", c, e.data1);
                }
                break;
            case kMidiPitchBend:
                channel.bends.push_back({tick, e.data1, e.data2, 0});
                in.origins[kBendList].push_back(placed);
                break;
            case kMidiPolyPressure:
                skips_.add("key pressure", c);
                break;
            default:
                skips_.add("channel pressure", c);
                break;
        }
    }

    // Notes the pedal still holds at the take's end stop there.
    void finish(uint32_t endTick) {
        for (int c = 0; c < kChannels; ++c) {
            const Placed none{};
            releasePedal(c, endTick, none);
        }
    }

    // A note-off for the key's oldest sounding note; the pedal holds it while down.
    void release(int c, int key, uint32_t tick, const Placed& placed) {
        ChannelImport& in = channels[c];
        const size_t index = in.sounding[key].front();
        in.sounding[key].pop_front();
        if (in.pedal) {
            in.sustained[key].push_back(index);
            ++pedalled;
            pedalledChannels.insert(c);
        } else {
            end(c, index, tick, placed);
        }
    }

    void releasePedal(int c, uint32_t tick, const Placed& placed) {
        ChannelImport& in = channels[c];
        for (std::vector<size_t>& held : in.sustained) {
            for (size_t index : held) end(c, index, tick, placed);
            held.clear();
        }
    }

    ChannelImport channels[kChannels];

  private:
    // A note-off for note index at tick; a note shorter than a tick keeps one.
    void end(int c, size_t index, uint32_t tick, const Placed& placed) {
        ChannelImport& in = channels[c];
        const EventSource on = in.notes[index].event;
        if (tick <= on.tick) {
            tick = on.tick + 1;
            ++lengthened;
            lengthenedChannels.insert(c);
        }
        in.notes.push_back({{tick, on.a, 0, 0}, placed.event ? placed : in.notes[index].from});
    }

    SongSource& song_;
    Skips& skips_;
};

// "programs 0–4", "programs 0–4, 7", "program 2", "no programs".
std::string programRanges(const synth::PatchMap& bank) {
    std::string text;
    int count = 0;
    for (int p = 0; p < kMidiPrograms;) {
        if (!bank.patch(p).valid()) {
            ++p;
            continue;
        }
        int last = p;
        while (last + 1 < kMidiPrograms && bank.patch(last + 1).valid()) ++last;
        text += (text.empty() ? "" : ", ") + std::to_string(p);
        if (last > p) text += "\u2013" + std::to_string(last);
        count += last - p + 1;
        p = last + 1;
    }
    if (count == 0) return "no programs";
    return (count == 1 ? "program " : "programs ") + text;
}

// Every list's events at most 24 bits of ticks apart, as the image stores them.
bool checkGaps(std::vector<Placed> events, const std::string& what, std::string& error) {
    std::stable_sort(events.begin(), events.end(),
                     [](const Placed& a, const Placed& b) { return a.tick < b.tick; });
    uint32_t previous = 0;
    for (const Placed& placed : events) {
        if (placed.tick - previous > kMaxGap) {
            error = origin(placed) + ": " + std::to_string(placed.tick - previous) +
                    " ticks after the previous " + what +
                    ", more than the song's 24-bit gaps hold; shorten the silence or export at a "
                    "smaller division";
            return false;
        }
        previous = placed.tick;
    }
    return true;
}

// The take's length against the sequencer's step table.
bool checkLength(const SongSource& song, const Placed& last, std::string& error) {
    std::string what;
    if (song.lastTick > kMaxLastTick) {
        what = "tick " + std::to_string(song.lastTick) + " is beyond the largest a song holds, " +
               std::to_string(kMaxLastTick);
    } else {
        uint64_t steps = 1;
        uint64_t tick = 0;
        for (const GlobalRecordSource& record : song.globalRecords) {
            steps += (record.tick - tick) * kStepsPerBeat / song.ticksPerBeat;
            tick = record.tick;
        }
        steps += (song.lastTick - tick) * kStepsPerBeat / song.ticksPerBeat;
        if (steps <= kMaxStepCount) return true;
        what = "the take lasts " + std::to_string(song.lastTick / song.ticksPerBeat) +
               " beats; a song holds at most " + std::to_string(kMaxStepCount / kStepsPerBeat);
    }
    error = (last.event ? origin(last) + ": " : std::string()) + what;
    return false;
}

}  // namespace

bool parseProgramMap(const std::string& text, ProgramMap& map, std::string& error) {
    map = ProgramMap{};
    std::map<int, std::string> given;  // FROM -> its pair as written
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        const std::string pair = text.substr(start, comma - start);
        const size_t equals = pair.find('=');
        auto number = [](const std::string& digits, int& value) {
            if (digits.empty() || digits.size() > 3 ||
                digits.find_first_not_of("0123456789") != std::string::npos) {
                return false;
            }
            value = std::atoi(digits.c_str());
            return value < kMidiPrograms;
        };
        int from = 0;
        int to = 0;
        if (equals == std::string::npos || !number(pair.substr(0, equals), from) ||
            !number(pair.substr(equals + 1), to)) {
            error =
                "--program-map wants FROM=TO pairs of programs 0 to 127 split by commas, e.g. "
                "\"0=2,40=1\", not \"" +
                pair + "\"";
            return false;
        }
        if (const auto earlier = given.find(from); earlier != given.end()) {
            error = "--program-map maps program " + std::to_string(from) + " twice: \"" +
                    earlier->second + "\" and \"" + pair + "\"";
            return false;
        }
        given[from] = pair;
        map.to[from] = static_cast<uint8_t>(to);
        start = comma + 1;
    }
    return true;
}

MidiImport importMidi(const MidiFile& midi, const MidiImportOptions& options) {
    MidiImport result;
    SongSource& song = result.song;
    song.ticksPerBeat = options.ticksPerBeat == 0 ? midi.division : options.ticksPerBeat;
    Rescale rescale{midi.division, song.ticksPerBeat};

    // Track by track, then merged in time: events of one tick keep track order.
    std::vector<Placed> metas;
    std::vector<Placed> messages;
    Placed last;
    uint32_t end = 0;
    for (size_t t = 0; t < midi.tracks.size(); ++t) {
        const MidiTrack& track = midi.tracks[t];
        for (const MidiEvent& event : track.events) {
            const Placed placed{rescale(event.tick), &event, static_cast<int>(t)};
            if (!last.event || placed.tick >= last.tick) last = placed;
            (event.status == kMidiMeta ? metas : messages).push_back(placed);
        }
        // A track's end is no event: its rounding is not counted.
        Rescale endScale{rescale.from, rescale.to};
        end = std::max(end, endScale(track.endTick));
    }
    end = std::max(end, last.tick);
    const auto byTick = [](const Placed& a, const Placed& b) { return a.tick < b.tick; };
    std::stable_sort(metas.begin(), metas.end(), byTick);
    std::stable_sort(messages.begin(), messages.end(), byTick);

    Skips skips;
    std::optional<uint32_t> songEnd;
    if (readTarskRecords(metas, messages, song, songEnd)) {
        // Tarsk's export keeps its song's clock in the records' spare bytes.
        song.exactClock = !song.globalRecords.empty() &&
                          (song.globalRecords.front().unused & kExactClockFlag) != 0;
        for (GlobalRecordSource& record : song.globalRecords)
            record.unused = static_cast<uint8_t>(record.unused & ~kExactClockFlag);
    } else {
        if (!readTempo(metas, song, result.error)) return result;
        // A take plays where a host places its events.
        song.exactClock = true;
    }
    NoteReader reader(song, skips);
    for (const Placed& placed : messages) reader.read(placed, options.programs);
    reader.finish(end);

    for (int c = 0; c < kChannels; ++c) {
        ChannelSource& channel = song.channels[c];
        ChannelImport& in = reader.channels[c];
        for (const ChannelImport::Note& note : in.notes) {
            channel.notes.push_back(note.event);
            in.origins[kNoteList].push_back(note.from);
            end = std::max(end, note.event.tick);
        }
        if (!channel.notes.empty()) continue;
        size_t others = channel.programs.size() + channel.bends.size();
        for (const auto& list : channel.controllers) others += list.size();
        if (others > 0) {
            skips.add("program, controller or bend", c, -1, static_cast<uint32_t>(others),
                      " (a channel without notes keeps nothing in the song)");
        }
        channel = ChannelSource{};
        in = ChannelImport{};
    }
    if (std::all_of(std::begin(song.channels), std::end(song.channels),
                    [](const ChannelSource& channel) { return channel.notes.empty(); })) {
        result.error =
            "the take has no notes to play: " +
            (midi.tracks.empty() ? std::string("the file has no tracks")
             : messages.empty()
                 ? plural(static_cast<uint32_t>(midi.tracks.size()), "track holds", "tracks hold") +
                       " no channel events (only tempo, names and other meta events)"
                 : "none of its " +
                       plural(static_cast<uint32_t>(messages.size()), "channel event",
                              "channel events") +
                       " is a note");
        return result;
    }
    song.lastTick = end;
    if (songEnd) {
        // Tarsk's export names its song's end (its tracks end after the
        // tail); an edited file may play on past it.
        song.lastTick = *songEnd;
        for (const ChannelSource& channel : song.channels) {
            for (const EventSource& e : channel.notes)
                song.lastTick = std::max(song.lastTick, e.tick);
            for (const EventSource& e : channel.programs)
                song.lastTick = std::max(song.lastTick, e.tick);
            for (const EventSource& e : channel.bends)
                song.lastTick = std::max(song.lastTick, e.tick);
            for (const auto& list : channel.controllers) {
                for (const EventSource& e : list) song.lastTick = std::max(song.lastTick, e.tick);
            }
        }
    }
    nameChannels(midi, song);

    // What a song cannot store is an error that names the event.
    std::vector<Placed> tempoEvents;
    for (const Placed& placed : metas) {
        if (placed.event->data1 == kMetaTempo || placed.event->data1 == kMetaTimeSignature) {
            tempoEvents.push_back(placed);
        }
    }
    if (!checkGaps(tempoEvents, "tempo or signature change", result.error)) return result;
    for (int c = 0; c < kChannels; ++c) {
        static const char* const kListNames[kLists] = {
            "note",         "program change", "bend",         "controller 1", "controller 2",
            "controller 3", "controller 4",   "controller 5", "controller 6", "controller 7"};
        for (int list = 0; list < kLists; ++list) {
            if (!checkGaps(reader.channels[c].origins[list],
                           std::string(kListNames[list]) + " on its channel", result.error)) {
                return result;
            }
        }
    }
    if (!checkLength(song, last, result.error)) return result;

    result.movedEvents = rescale.moved;
    result.largestMove = rescale.largest;
    result.skipped = skips.lines();
    if (reader.lengthened > 0) {
        result.changed.push_back(plural(reader.lengthened, "note", "notes") +
                                 " shorter than a tick at " + std::to_string(song.ticksPerBeat) +
                                 " ticks per beat keep one tick (channel" +
                                 (reader.lengthenedChannels.size() == 1 ? " " : "s ") +
                                 channelList(reader.lengthenedChannels) + ")");
    }
    if (reader.pedalled > 0) {
        result.changed.push_back("the sustain pedal (controller 64) is applied: " +
                                 plural(reader.pedalled, "note", "notes") + " held past " +
                                 (reader.pedalled == 1 ? "its note-off" : "their note-offs") +
                                 " (channel" + (reader.pedalledChannels.size() == 1 ? " " : "s ") +
                                 channelList(reader.pedalledChannels) + ")");
    }
    if (options.bank != nullptr) {
        // (the bank's program, the file's) -> channels asking for it
        std::map<std::pair<int, int>, std::set<int>> silent;
        for (int c = 0; c < kChannels; ++c) {
            if (song.channels[c].notes.empty()) continue;
            for (const std::pair<int, int>& program : reader.channels[c].programs) {
                if (!options.bank->patch(program.first).valid()) silent[program].insert(c);
            }
        }
        const std::string has = programRanges(*options.bank);
        for (const auto& [program, channels] : silent) {
            const auto [bankProgram, fileProgram] = program;
            const bool one = channels.size() == 1;
            result.changed.push_back(
                (one ? "channel " : "channels ") + channelList(channels) +
                (one ? " asks" : " ask") + " for program " + std::to_string(fileProgram) +
                (bankProgram == fileProgram ? "" : ", mapped to " + std::to_string(bankProgram)) +
                "; the bank has " + has + ": " + (one ? "that channel is" : "those channels are") +
                " silent");
        }
    }
    return result;
}

MidiImport importMidi(const MidiFile& midi, uint32_t ticksPerBeat) {
    MidiImportOptions options;
    options.ticksPerBeat = ticksPerBeat;
    return importMidi(midi, options);
}

bool midiSongImage(const MidiFile& midi, std::span<const uint8_t> bank, std::vector<uint8_t>& image,
                   MidiImport& imported, std::string& error, const ProgramMap& programs) {
    SongLayout layout;
    SongParseError parseError;
    if (!parseSongImage(bank, layout, parseError)) {
        error = std::string("the bank is not a song image: ") + parseError.message;
        return false;
    }
    const synth::PatchMap patches{layout.patchMap, layout.patchMapSize};
    MidiImportOptions options;
    options.programs = programs;
    options.bank = &patches;
    imported = importMidi(midi, options);
    if (!imported.error.empty()) {
        error = imported.error;
        return false;
    }
    std::vector<uint8_t> events;
    if (!writeSongImage(imported.song, events, error)) return false;
    return replaceBank(events, bank, image, error);
}

}  // namespace song
