#include "song/SongText.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <queue>
#include <sstream>

#include "song/SongParser.h"
#include "song/SongWriter.h"

namespace song {

namespace {

constexpr uint32_t kDefaultQuartersPerBar = 4;
constexpr uint32_t kQuartersPerWhole = 4;
constexpr size_t kShortestRun = 3;  // fewer repeats read better as single lines
constexpr int kKeys = 128;
constexpr uint8_t kDefaultVelocity = 100;  // what the parser gives a note without one
constexpr const char* kIndent = "    ";

uint32_t quartersPerBar(const GlobalRecordSource& record) {
    if (record.denominator == 0) return kDefaultQuartersPerBar;
    return std::max<uint32_t>(1, record.numerator * kQuartersPerWhole / record.denominator);
}

// "bar.beat", or "bar.beat+ticks" off the beat.
std::string timeText(const BarBeatTicks& p) {
    std::string text = std::to_string(p.bar) + "." + std::to_string(p.beat);
    if (p.ticks > 0) text += "+" + std::to_string(p.ticks);
    return text;
}

// Durations in bars only while one bar length holds for the whole song.
uint32_t uniformBarTicks(const SongSource& song) {
    uint32_t quarters = kDefaultQuartersPerBar;
    for (size_t i = 0; i < song.globalRecords.size(); ++i) {
        const uint32_t q = quartersPerBar(song.globalRecords[i]);
        if (i > 0 && q != quarters) return 0;
        quarters = q;
    }
    return quarters * song.ticksPerBeat;
}

std::string count(uint32_t n, const char* unit) {
    return std::to_string(n) + " " + unit + (n == 1 ? "" : "s");
}

std::string duration(uint32_t ticks, uint32_t barTicks, uint32_t ticksPerBeat) {
    std::string text;
    const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : " ") + part; };
    if (barTicks > 0 && ticks >= barTicks) {
        add(count(ticks / barTicks, "bar"));
        ticks %= barTicks;
    }
    if (ticks >= ticksPerBeat) {
        add(count(ticks / ticksPerBeat, "beat"));
        ticks %= ticksPerBeat;
    }
    if (ticks > 0 || text.empty()) add(count(ticks, "tick"));
    return text;
}

// A note as one line writes it: a start, a length (or held), and for a run
// its number of notes and their distance.
struct NoteLine {
    uint32_t start = 0;
    uint8_t key = 0;
    uint8_t velocity = 0;
    uint32_t length = 0;
    bool held = false;
    uint32_t repeats = 1;
    uint32_t step = 0;
    bool taken = false;
    std::vector<size_t> events;  // the note-ons and -offs the line gives, by place in the list
};

struct PairedNotes {
    std::vector<EventSource> list;  // sorted as the compiled list has them
    std::vector<NoteLine> lines;
};

// The notes in the order the compiled list has them, paired oldest note-on
// first with the next note-off of its key.
PairedNotes pairNotes(const ChannelSource& channel) {
    SongSource sorted;
    sorted.channels[0].notes = channel.notes;
    std::vector<uint8_t> unused;
    std::string ignored;
    writeSongImage(sorted, unused, ignored);  // sorts the list as the compiler does
    PairedNotes paired{sorted.channels[0].notes, {}};
    std::vector<NoteLine>& lines = paired.lines;
    std::deque<size_t> sounding[kKeys];
    for (size_t i = 0; i < paired.list.size(); ++i) {
        const EventSource& e = paired.list[i];
        if (e.b > 0) {
            sounding[e.a & 0x7F].push_back(lines.size());
            NoteLine line;
            line.start = e.tick;
            line.key = e.a;
            line.velocity = e.b;
            line.held = true;  // until its note-off turns up
            line.events.push_back(i);
            lines.push_back(std::move(line));
        } else if (!sounding[e.a & 0x7F].empty()) {
            NoteLine& on = lines[sounding[e.a & 0x7F].front()];
            sounding[e.a & 0x7F].pop_front();
            on.length = e.tick - on.start;
            on.held = false;
            on.events.push_back(i);
        }
    }
    return paired;
}

bool sameNote(const NoteLine& a, const NoteLine& b) {
    return !a.held && !b.held && a.key == b.key && a.velocity == b.velocity && a.length == b.length;
}

// Folds runs of identical notes at a fixed distance into their first note.
std::vector<NoteLine> foldRuns(std::vector<NoteLine> notes) {
    std::vector<NoteLine> out;
    for (size_t i = 0; i < notes.size(); ++i) {
        if (notes[i].taken) continue;
        NoteLine line = notes[i];
        std::vector<size_t> members;
        size_t last = i;
        for (size_t j = i + 1; j < notes.size(); ++j) {
            if (notes[j].taken || !sameNote(notes[j], line)) continue;
            const uint32_t distance = notes[j].start - notes[last].start;
            if (members.empty()) {
                if (distance == 0) break;
                line.step = distance;
            } else if (distance != line.step) {
                break;
            }
            members.push_back(j);
            last = j;
        }
        if (members.size() + 1 >= kShortestRun) {
            for (size_t j : members) {
                notes[j].taken = true;
                line.events.insert(line.events.end(), notes[j].events.begin(),
                                   notes[j].events.end());
            }
            line.repeats = static_cast<uint32_t>(members.size() + 1);
        } else {
            line.step = 0;
        }
        out.push_back(line);
    }
    return out;
}

struct Line {
    uint32_t tick = 0;
    std::string text;
};

// The compiler sorts each list by tick, note-offs first, and keeps line order
// among events of one tick; so where two lines give note-ons (or note-offs)
// on one tick, the first in the list must come first. Orders the lines by
// time as far as that allows; false when no order gives the list.
bool orderLines(std::vector<Line>& lines, const std::vector<EventSource>& list,
                const std::vector<size_t>& owner) {
    std::vector<std::vector<size_t>> after(lines.size());
    std::vector<size_t> before(lines.size(), 0);
    for (size_t i = 1; i < list.size(); ++i) {
        // The previous event of this tick and kind, as the list sorts them.
        size_t j = i;
        while (j > 0 && list[j - 1].tick == list[i].tick &&
               (list[j - 1].b == 0) != (list[i].b == 0)) {
            --j;
        }
        if (j == 0 || list[j - 1].tick != list[i].tick) continue;
        const size_t first = owner[j - 1];
        const size_t second = owner[i];
        if (first == second || first == SIZE_MAX || second == SIZE_MAX) continue;
        after[first].push_back(second);
        ++before[second];
    }
    // Kahn's order, the earliest line first among those free to go.
    const auto later = [&lines](size_t a, size_t b) {
        return lines[a].tick != lines[b].tick ? lines[a].tick > lines[b].tick : a > b;
    };
    std::priority_queue<size_t, std::vector<size_t>, decltype(later)> ready(later);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (before[i] == 0) ready.push(i);
    }
    std::vector<Line> ordered;
    while (!ready.empty()) {
        const size_t next = ready.top();
        ready.pop();
        ordered.push_back(lines[next]);
        for (size_t other : after[next]) {
            if (--before[other] == 0) ready.push(other);
        }
    }
    if (ordered.size() != lines.size()) return false;
    lines = std::move(ordered);
    return true;
}

class Writer {
  public:
    Writer(const SongSource& events, const SongSource& patches)
        : events_(events),
          patches_(patches),
          tempo_(songTempoMap(events)),
          barTicks_(uniformBarTicks(events)) {}

    std::string time(uint32_t tick) const { return timeText(tempo_.positionAt(tick)); }

    std::string program(uint8_t number) const {
        for (const PatchSource& patch : patches_.patches) {
            if (patch.program == number) return patch.name;
        }
        return std::to_string(number);
    }

    std::string note(const NoteLine& n) const {
        std::string text = "note " + std::to_string(n.key);
        if (n.velocity != kDefaultVelocity) text += " velocity " + std::to_string(n.velocity);
        return text + (n.held ? " held" : " for " + duration(n.length, barTicks_, tpb()));
    }

    // One channel's lines in time order: programs, controllers, bends, then
    // notes at each tick, as the sequencer sends them. false when the notes'
    // order within a tick cannot be kept (the lines are then in time order).
    bool channelLines(const ChannelSource& channel, bool runs, std::vector<Line>& lines) const {
        lines.clear();
        for (const EventSource& e : channel.programs) {
            lines.push_back({e.tick, "at " + time(e.tick) + " program " + program(e.a)});
        }
        for (int k = 0; k < kControllers; ++k) {
            for (const EventSource& e : channel.controllers[k]) {
                lines.push_back({e.tick, "at " + time(e.tick) + " cc " + std::to_string(k + 1) +
                                             " " + std::to_string(e.a)});
            }
        }
        for (const EventSource& e : channel.bends) {
            lines.push_back({e.tick, "at " + time(e.tick) + " bend " + std::to_string(e.a) + " " +
                                         std::to_string(e.b)});
        }
        PairedNotes paired = pairNotes(channel);
        std::vector<NoteLine> notes = std::move(paired.lines);
        if (runs) notes = foldRuns(std::move(notes));
        std::vector<size_t> owner(paired.list.size(), SIZE_MAX);
        for (const NoteLine& n : notes) {
            for (size_t event : n.events) owner[event] = lines.size();
            if (n.repeats > 1) {
                const uint32_t end = n.start + n.repeats * n.step;
                lines.push_back({n.start, "from " + time(n.start) + " until " + time(end) +
                                              " every " + duration(n.step, barTicks_, tpb()) + " " +
                                              note(n)});
            } else {
                lines.push_back({n.start, "at " + time(n.start) + " " + note(n)});
            }
        }
        if (orderLines(lines, paired.list, owner)) return true;
        std::stable_sort(lines.begin(), lines.end(),
                         [](const Line& a, const Line& b) { return a.tick < b.tick; });
        return false;
    }

    // false when some channel's notes could not keep their order.
    bool channels(std::ostream& out, bool runs) const {
        bool ordered = true;
        for (int c = 0; c < kChannels; ++c) {
            const ChannelSource& channel = events_.channels[c];
            if (channel.notes.empty()) continue;
            const std::string& name =
                channel.name.empty() ? patches_.channels[c].name : channel.name;
            out << "\nchannel " << c << (name.empty() ? "" : " " + name) << "\n";
            int64_t bar = 0;
            std::vector<Line> lines;
            ordered = channelLines(channel, runs, lines) && ordered;
            for (const Line& line : lines) {
                const int64_t lineBar = tempo_.positionAt(line.tick).bar;
                if (bar != 0 && lineBar != bar) out << "\n";  // one paragraph per bar
                bar = lineBar;
                out << kIndent << line.text << "\n";
            }
        }
        return ordered;
    }

    void songBlock(std::ostream& out) const {
        out << "song\n"
            << kIndent << "ticks-per-beat " << tpb() << "\n"
            << kIndent << "last-tick " << events_.lastTick << "\n";
        if (events_.exactClock) out << kIndent << "clock exact\n";
        // A record's own time counts bars by the records before it, as the
        // parser reads it: a signature change inside a bar falls in that bar
        // and starts the next one at its tick.
        std::vector<GlobalRecordSource> earlier;
        for (const GlobalRecordSource& r : events_.globalRecords) {
            out << kIndent << "at " << songTime(r.tick, earlier, tpb()) << " tempo "
                << r.microsecondsPerBeat << " signature " << int{r.numerator} << "/"
                << int{r.denominator} << " spare " << int{r.unused} << "\n";
            earlier.push_back(r);
        }
    }

  private:
    uint32_t tpb() const { return events_.ticksPerBeat; }

    const SongSource& events_;
    const SongSource& patches_;
    TempoMap tempo_;
    uint32_t barTicks_;
};

// The globals, patch and speech blocks of a song's text, with the comment
// lines right above each.
std::string bankBlocks(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    std::string out;
    std::string pending;  // comments and blank lines not yet known to belong to a kept block
    bool keep = false;
    while (std::getline(lines, line)) {
        const size_t first = line.find_first_not_of(" \t\r");
        const bool blankOrComment = first == std::string::npos || line[first] == '#';
        if (first == 0 && !blankOrComment) {
            const std::string word = line.substr(0, line.find_first_of(" \t\r#"));
            keep = word == "globals" || word == "patch" || word == "speech";
            if (keep) out += pending;
            pending.clear();
        }
        if (first == 0 && blankOrComment) {
            pending += line + "\n";
        } else if (first == std::string::npos) {
            (keep ? out : pending) += line + "\n";
        } else if (keep) {
            out += line + "\n";
        }
    }
    return out.substr(std::min(out.find_first_not_of("\n"), out.size()));
}

bool compilesTo(const std::string& text, const std::vector<uint8_t>& image) {
    SongSource parsed;
    std::string error;
    std::vector<uint8_t> compiled;
    return parseSongSource(text, "", parsed, error) && writeSongImage(parsed, compiled, error) &&
           compiled == image;
}

}  // namespace

SongSource compiledTarget(const SongSource& events, const SongSource& patches) {
    SongSource target = patches;
    target.ticksPerBeat = events.ticksPerBeat;
    target.lastTick = events.lastTick;
    target.globalRecords = events.globalRecords;
    target.exactClock = events.exactClock;
    for (int c = 0; c < kChannels; ++c) target.channels[c] = events.channels[c];
    return target;
}

std::string songTime(uint32_t tick, const std::vector<GlobalRecordSource>& records,
                     uint32_t ticksPerBeat) {
    SongSource song;
    song.ticksPerBeat = ticksPerBeat;
    song.globalRecords = records;
    return timeText(songTempoMap(song).positionAt(tick));
}

std::string songText(const SongTextInput& input, std::string& warning) {
    warning.clear();
    const Writer writer(*input.events, *input.patches);
    std::ostringstream head;
    std::istringstream comment(input.comment);
    for (std::string line; std::getline(comment, line);) head << "# " << line << "\n";
    head << "\n";
    writer.songBlock(head);
    head << "\n" << bankBlocks(input.patchesText);

    SongSource target = compiledTarget(*input.events, *input.patches);
    std::vector<uint8_t> image;
    std::string error;
    const bool compiles = writeSongImage(target, image, error);
    std::string text;
    for (const bool runs : {true, false}) {
        std::ostringstream channels;
        const bool ordered = writer.channels(channels, runs);
        text = head.str() + channels.str();
        if (!compiles || (ordered && compilesTo(text, image))) return text;
    }
    // A line holds a note's start and end together, so offs of one tick can
    // only follow the order of their notes' lines.
    warning =
        "notes that start or end on one tick are written in another order than the MIDI file "
        "has them: no order of the lines keeps both";
    return text;
}

}  // namespace song
