/*
 * Reads a song's text source into a SongSource. Each line is split into tokens. An unindented line
 * opens a block (song, globals, patch, channel or speech), and each indented line goes to the
 * Parser handler for the block in force. Times written as bar.beat[+ticks] become ticks through a
 * TempoMap that is rebuilt whenever a tempo record or ticks-per-beat is read, so every tempo
 * record must come before the first channel event. Faults are thrown as ParseError and caught once
 * in parseSongSource, which prefixes the file name and line. After the last line, the checks that
 * need the whole source run: repeat ends and tempo records against the last tick, then program
 * numbering. Patches are then sorted by program.
 */
#include "song/SongParser.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <sstream>
#include <stdexcept>
#include <utility>

#include "song/ParameterTable.h"
#include "song/TempoMap.h"
#include "synth/Patch.h"

namespace song {

namespace {

constexpr int kCentre = kParameterCentre;
// One repeat line makes at most this many notes.
constexpr uint64_t kMaxRepeatNotes = 65536;
constexpr int kMaxByte = kParameterMaxByte;
// A type of its own, so parseSongSource catches only the parser's faults; any other exception
// thrown while parsing passes through it.
class ParseError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A binary file read as text gives any bytes: control bytes show as '?' (a
// NUL would end the message before its closing quote).
[[noreturn]] void fail(const std::string& what) {
    // Works on a copy, so the caller's string is left as it was; each byte below space and DEL
    // becomes '?'.
    std::string shown = what;
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < ' ' || c == '\x7F') c = '?';
    }
    throw ParseError(shown);
}

// A token as a message quotes it: at most a few dozen characters.
std::string quoted(const std::string& token) {
    // A 30-character token shows as its first 24 characters followed by "..."; a token of 24
    // characters or fewer is shown whole.
    constexpr size_t kShown = 24;
    return "'" + (token.size() > kShown ? token.substr(0, kShown) + "..." : token) + "'";
}

// Keeps only the text of each token. A quoted token still carries both of its quote marks here,
// and an unclosed quote fails the whole line.
std::vector<std::string> tokenize(const std::string& line) {
    bool unterminated = false;
    std::vector<SongToken> found = songTokens(line, &unterminated);
    if (unterminated) fail("unterminated text: missing '\"'");
    std::vector<std::string> tokens;
    tokens.reserve(found.size());
    for (SongToken& token : found) tokens.push_back(std::move(token.text));
    return tokens;
}

// Base 10, signs allowed, and the whole text must be used. The empty check is needed: on "" strtol
// leaves end at the terminator, so the test below would pass with a value of 0. errno catches
// values too large for long.
bool parseInteger(const std::string& text, long& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text.c_str(), &end, 10);
    return *end == '\0' && errno == 0;
}

// A whole number in min..max, named in the message when it is not.
int64_t ranged(const std::string& text, const char* what, int64_t min, int64_t max) {
    // Same pattern as parseInteger, but with long long and an explicit range. For example, bar "0"
    // fails with "bar 0 is outside 1..2147483647", and a number too large for long long is
    // reported as out of range rather than clamped.
    char* end = nullptr;
    errno = 0;
    const long long value = text.empty() ? 0 : std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0')
        fail(std::string("expected ") + what + ", found '" + text + "'");
    if (errno == ERANGE || value < min || value > max) {
        fail(std::string(what) + " " + text + " is outside " + std::to_string(min) + ".." +
             std::to_string(max));
    }
    return value;
}

// Any value that fits in long; the caller checks the range.
long integer(const std::string& text, const char* what) {
    long value = 0;
    if (!parseInteger(text, value))
        fail(std::string("expected ") + what + ", found '" + text + "'");
    return value;
}

// A choice name wins over a number. A signed number counts from kCentre, so "+0" and "-0" both
// give kCentre, while an unsigned "0" stays 0. With an empty choice list, the error message leaves
// out the "nor one of" part.
uint8_t byteValue(const std::string& text, const std::vector<Choice>& choices) {
    for (const Choice& choice : choices) {
        if (text == choice.name) return static_cast<uint8_t>(choice.value);
    }
    long value = 0;
    if (!parseInteger(text, value)) {
        std::string names;
        for (const Choice& choice : choices)
            names += std::string(names.empty() ? "" : ", ") + choice.name;
        fail("'" + text + "' is neither a number" + (names.empty() ? "" : " nor one of " + names));
    }
    if (text[0] == '+' || text[0] == '-') value += kCentre;  // counted from the centre
    if (value < 0 || value > kMaxByte) {
        fail("value '" + text + "' is outside 0..127 (+N and -N count from 64)");
    }
    return static_cast<uint8_t>(value);
}

// A name from the list or a plain byte number; "unknown WHAT" otherwise.
uint8_t byteValue(const std::string& text, const std::vector<Choice>& names, const char* what) {
    for (const Choice& choice : names) {
        if (text == choice.name) return static_cast<uint8_t>(choice.value);
    }
    long value = 0;
    if (!std::isdigit(static_cast<unsigned char>(text[0])) || !parseInteger(text, value) ||
        value > kMaxByte) {
        fail(std::string("unknown ") + what + " '" + text + "'");
    }
    return static_cast<uint8_t>(value);
}

// Every key of the groups at its default, so a key the source leaves out
// takes the value the parameter table gives it.
void setDefaults(const std::vector<Group>& groups, uint8_t* bytes) {
    // Each key is written at base + offset(k), the same place parameters() later writes it.
    for (const Group& group : groups) {
        for (size_t k = 0; k < group.keys.size(); ++k) {
            bytes[group.base + group.offset(k)] = static_cast<uint8_t>(group.keys[k].defaultValue);
        }
    }
}

// The song being read and where the reader stands.
struct Parser {
    // song is the output being filled, held by reference. The map starts with the source's ticks
    // per beat and no tempo changes.
    explicit Parser(SongSource& source) : song(source), tempo(source.ticksPerBeat, {}) {}

    SongSource& song;
    int line = 0;
    // The bars and beats of the records read so far; times are converted with it.
    TempoMap tempo;
    // Once set, ticks-per-beat and tempo records are refused, since times already converted would
    // then count in different bars.
    bool timesRead = false;  // a time outside the song block was converted
    // Where each repeat's last note starts, checked against the last tick once it is known.
    std::vector<std::pair<uint64_t, int>> repeatEnds;

    // Run after each tempo record and each ticks-per-beat, so times read later use every record
    // seen so far.
    void rebuildTempo() { tempo = songTempoMap(song); }

    // "3.2+10" gives bar 3, beat 2 and 10 ticks; "3.2" has 0 ticks. tickAt rejects positions the
    // map has no tick for, and the bound on kMaxLastTick makes the narrowing cast exact.
    uint32_t time(const std::string& text) {
        // bar.beat[+ticks], both counted from 1
        const size_t dot = text.find('.');
        const size_t plus = text.find('+');
        if (dot == std::string::npos)
            fail("expected a time bar.beat[+ticks], found '" + text + "'");
        BarBeatTicks position;
        position.bar = ranged(text.substr(0, dot), "bar", 1, INT32_MAX);
        position.beat = ranged(
            text.substr(dot + 1, plus == std::string::npos ? std::string::npos : plus - dot - 1),
            "beat", 1, INT32_MAX);
        position.ticks =
            plus == std::string::npos ? 0 : ranged(text.substr(plus + 1), "ticks", 0, INT32_MAX);
        uint64_t tick = 0;
        std::string why;
        if (!tempo.tickAt(position, tick, &why)) fail("time '" + text + "' does not exist: " + why);
        if (tick > kMaxLastTick) {
            fail("time '" + text + "' is tick " + std::to_string(tick) +
                 ", past the largest a song holds (" + std::to_string(kMaxLastTick) + ")");
        }
        return static_cast<uint32_t>(tick);
    }

    // A time of a channel event: the tempo records must all be known by now.
    uint32_t eventTime(const std::string& text) {
        // Marks that a channel time was read, which locks the tempo map against later changes.
        timesRead = true;
        return time(text);
    }

    // The ticks of one bar at tick, as the signature in force there counts it.
    uint64_t barTicks(uint64_t tick) const {
        // The beats of the bar that holds tick, times ticks per beat. For example, 3 beats at 480
        // ticks per beat gives 1440.
        return static_cast<uint64_t>(tempo.beatsInBar(tempo.positionAt(tick).bar)) *
               song.ticksPerBeat;
    }

    // A duration: pairs "N bars", "N beats", "N ticks" starting at tokens[i];
    // bars are those of the signature in force at tick.
    uint32_t duration(const std::vector<std::string>& tokens, size_t& i, uint64_t tick) const {
        // Units can be mixed and each count can be fractional. "1 bar 2 beats" in a 4-beat bar at
        // 480 gives 1920 + 960 = 2880. "0.5 beats" at 480 gives 240, but at 481 it fails as not
        // whole. Scanning stops at the first pair whose second token is not a unit, leaving i
        // there for the caller. Bars are always those in force at tick, even when the duration
        // crosses a signature change.
        double ticks = 0.0;
        bool any = false;
        while (i + 1 < tokens.size()) {
            const std::string& unit = tokens[i + 1];
            double scale = 0.0;
            if (unit == "bar" || unit == "bars") scale = double(barTicks(tick));
            if (unit == "beat" || unit == "beats") scale = song.ticksPerBeat;
            if (unit == "tick" || unit == "ticks") scale = 1.0;
            if (scale == 0.0) break;
            char* end = nullptr;
            const double count = std::strtod(tokens[i].c_str(), &end);
            if (*end != '\0' || count < 0)
                fail("expected a number of " + unit + ", found '" + tokens[i] + "'");
            ticks += count * scale;
            any = true;
            i += 2;
        }
        if (!any) fail("expected a duration such as '2 bars' or '3 beats'");
        // Checked before the cast, so a huge total fails here instead of wrapping in uint32_t.
        if (ticks > kMaxLastTick) {
            fail("duration is longer than the largest song (" + std::to_string(kMaxLastTick) +
                 " ticks)");
        }
        if (ticks != std::floor(ticks)) fail("duration is not a whole number of ticks");
        return static_cast<uint32_t>(ticks);
    }

    void expect(const std::vector<std::string>& tokens, size_t i, const char* word) const {
        if (i >= tokens.size() || tokens[i] != word) {
            fail(std::string("expected '") + word + "'" +
                 (i < tokens.size() ? ", found '" + tokens[i] + "'" : " at the end of the line"));
        }
    }

    // Tempo records are stored in source order; songTempoMap sorts them. A last-tick line may come
    // anywhere, because the checks against it run after the whole source has been read.
    void songLine(const std::vector<std::string>& t) {
        if (t[0] == "ticks-per-beat" && t.size() == 2) {
            if (!song.globalRecords.empty() || timesRead) {
                fail("ticks-per-beat must come before the first time");
            }
            song.ticksPerBeat =
                static_cast<uint32_t>(ranged(t[1], "ticks per beat", 1, kMaxTicksPerBeat));
            rebuildTempo();
        } else if (t[0] == "last-tick" && t.size() == 2) {
            song.lastTick = static_cast<uint32_t>(ranged(t[1], "the last tick", 0, kMaxLastTick));
            song.lastTickLine = line;
        } else if (t[0] == "clock" && t.size() == 2 && t[1] == "exact") {
            song.exactClock = true;
        } else if (t[0] == "at" && t.size() == 8) {
            // Events read before this record would have been counted in other bars.
            if (timesRead) fail("tempo records must come before the first channel event");
            GlobalRecordSource record;
            record.line = line;
            record.tick = time(t[1]);
            expect(t, 2, "tempo");
            record.microsecondsPerBeat = static_cast<uint32_t>(
                ranged(t[3], "microseconds per beat", 1, kMaxMicrosecondsPerBeat));
            expect(t, 4, "signature");
            const size_t slash = t[5].find('/');
            if (slash == std::string::npos) fail("expected a time signature such as 4/4");
            const auto numerator = ranged(t[5].substr(0, slash), "numerator", 1, UINT8_MAX);
            const auto denominator = ranged(t[5].substr(slash + 1), "denominator", 1, UINT8_MAX);
            // The sequencer counts whole quarter notes to the bar.
            if (numerator * 4 < denominator) {
                fail("signature " + t[5] + " has no whole quarter note per bar");
            }
            record.numerator = static_cast<uint8_t>(numerator);
            record.denominator = static_cast<uint8_t>(denominator);
            expect(t, 6, "spare");
            // An empty choice list, so this takes a plain number or a +N/-N counted from the
            // centre.
            record.unused = byteValue(t[7], {});
            song.globalRecords.push_back(record);
            rebuildTempo();
        } else {
            fail(
                "unknown song line: expected ticks-per-beat N, last-tick N, clock exact or "
                "'at TIME tempo US signature N/D spare N'");
        }
    }

    // "group key value key value ..." into a block of bytes.
    void parameters(const std::vector<std::string>& t, const std::vector<Group>& groups,
                    uint8_t* bytes) {
        // A key named twice in one line, or on two lines, keeps its last value.
        const auto group = std::find_if(groups.begin(), groups.end(),
                                        [&](const Group& g) { return t[0] == g.name; });
        if (group == groups.end()) fail("unknown parameter group '" + t[0] + "'");
        if (t.size() % 2 != 1) fail("parameters come in pairs: name value");
        for (size_t i = 1; i < t.size(); i += 2) {
            size_t k = 0;
            while (k < group->keys.size() && t[i] != group->keys[k].name) ++k;
            if (k == group->keys.size()) {
                fail("group '" + t[0] + "' has no parameter '" + t[i] + "'");
            }
            bytes[group->base + group->offset(k)] = byteValue(t[i + 1], group->keys[k].choices);
        }
    }

    void globalsLine(const std::vector<std::string>& t) {
        // The resize trims earlier extra bytes back to the parameter block, so only the last extra
        // line's bytes follow the parameters.
        if (t[0] == "extra") {
            song.globals.resize(synth::kGlobalParamCount);
            for (size_t i = 1; i < t.size(); ++i) song.globals.push_back(byteValue(t[i], {}));
            return;
        }
        parameters(t, globalGroups(), song.globals.data());
    }

    void patchLine(PatchSource& patch, const std::vector<std::string>& t) {
        if (t[0] == "polyphony" && t.size() == 2) {
            patch.polyphony = static_cast<uint8_t>(integer(t[1], "a polyphony"));
        } else if (t[0] == "mod" && t.size() == 4) {
            // A source or destination is a name, or the byte itself for one no name has.
            ModEntrySource entry;
            entry.source = byteValue(t[1], modSources(), "modulation source");
            entry.destination = byteValue(t[2], modDestinations(), "modulation destination");
            entry.amount = byteValue(t[3], {});
            patch.mods.push_back(entry);
        } else {
            parameters(t, patchGroups(), patch.params.data());
        }
    }

    // Parameters are set to defaults before the patch's own lines are read. Duplicate names and
    // programs are refused here; whether programs form 0..N-1 is checked only after the last line,
    // by programError.
    void patchHeader(const std::vector<std::string>& t) {
        if (t.size() != 4 || t[2] != "program") fail("expected 'patch NAME program N'");
        PatchSource patch;
        patch.name = t[1];
        patch.program = static_cast<int>(integer(t[3], "a program number"));
        patch.line = line;
        setDefaults(patchGroups(), patch.params.data());
        for (const PatchSource& other : song.patches) {
            if (other.name == patch.name) fail("patch '" + patch.name + "' is defined twice");
            if (other.program == patch.program) {
                fail("patch '" + patch.name + "' has program " + t[3] + ", which patch '" +
                     other.name + "' (line " + std::to_string(other.line) + ") has already");
            }
        }
        song.patches.push_back(patch);
    }

    // A patch name wins over a number. The parseInteger test exists only to turn a non-number into
    // a "no patch" message; byteValue then checks the range and applies any +N/-N centre offset.
    uint8_t program(const std::string& text) const {
        for (const PatchSource& patch : song.patches) {
            if (patch.name == text) return static_cast<uint8_t>(patch.program);
        }
        long value = 0;
        if (!parseInteger(text, value)) fail("no patch is named '" + text + "'");
        return byteValue(text, {});
    }

    // "note N [velocity V] (for DURATION | held)" at a tick.
    void note(ChannelSource& channel, uint32_t tick, const std::vector<std::string>& t, size_t i) {
        expect(t, i, "note");
        if (i + 1 >= t.size()) fail("expected a note number");
        const uint8_t number = byteValue(t[i + 1], {});
        i += 2;
        uint8_t velocity = 100;
        if (i < t.size() && t[i] == "velocity") {
            if (i + 1 >= t.size()) fail("expected a velocity");
            velocity = byteValue(t[i + 1], {});
            if (velocity == 0) fail("a note-on needs a velocity above 0");
            i += 2;
        }
        if (i < t.size() && t[i] == "held") {
            ++i;
            channel.notes.push_back({tick, number, velocity, line});
        } else {
            expect(t, i, "for");
            ++i;
            const uint32_t length = duration(t, i, tick);
            if (length == 0) fail("a note needs a length above 0");
            // Added in 64 bits, so a note near the limit cannot wrap past the check.
            if (uint64_t{tick} + length > kMaxLastTick) {
                fail("the note ends past the largest song (" + std::to_string(kMaxLastTick) +
                     " ticks)");
            }
            channel.notes.push_back({tick, number, velocity, line});
            channel.notes.push_back({tick + length, number, 0, line});
        }
        if (i != t.size()) fail("unexpected '" + t[i] + "' after the note");
    }

    // In a repeat, every note reads the same tokens from i on, and each note's own duration counts
    // bars from that note's tick.
    void channelLine(ChannelSource& channel, const std::vector<std::string>& t) {
        if (t[0] == "from") {
            // from T until T2 every DURATION note ...
            if (t.size() < 6) fail("expected 'from TIME until TIME every DURATION note ...'");
            const uint32_t start = eventTime(t[1]);
            expect(t, 2, "until");
            const uint32_t end = eventTime(t[3]);
            expect(t, 4, "every");
            size_t i = 5;
            const uint32_t step = duration(t, i, start);
            if (step == 0 || end <= start)
                fail("a repeat needs a step above 0 and an end after its start");
            // Rounds up. Start 0, end 1000 and step 480 give 3 notes, at 0, 480 and 960, so 960 is
            // stored as the last start.
            const uint64_t notes = (uint64_t{end} - start + step - 1) / step;
            if (notes > kMaxRepeatNotes) {
                fail("the repeat makes " + std::to_string(notes) + " notes, more than the " +
                     std::to_string(kMaxRepeatNotes) + " one line may make");
            }
            // The repeat's own last note is what must fit: an `until` on the bar
            // after the last tick is the natural way to write a run to the end.
            repeatEnds.emplace_back(start + (notes - 1) * step, line);
            for (uint64_t tick = start; tick < end; tick += step) {
                note(channel, static_cast<uint32_t>(tick), t, i);
            }
            return;
        }
        // Each event kind requires an exact token count, except note, which checks its own tokens.
        if (t[0] != "at" || t.size() < 3) fail("expected 'at TIME ...' or 'from TIME until ...'");
        const uint32_t tick = eventTime(t[1]);
        const std::string& what = t[2];
        if (what == "program" && t.size() == 4) {
            channel.programs.push_back({tick, program(t[3]), 0, line});
        } else if (what == "bend" && t.size() == 5) {
            channel.bends.push_back({tick, byteValue(t[3], {}), byteValue(t[4], {}), line});
        } else if (what == "cc" && t.size() == 5) {
            const long number = integer(t[3], "a controller number");
            // Controller N is stored in list N - 1.
            if (number < 1 || number > kControllers) fail("controllers are numbered 1 to 7");
            channel.controllers[number - 1].push_back({tick, byteValue(t[4], {}), 0, line});
        } else if (what == "note") {
            note(channel, tick, t, 2);
        } else {
            fail("unknown channel event: expected program, bend, cc or note");
        }
    }
};

// Starts as None, so an indented line before any header fails.
enum class Block { None, Song, Globals, Patch, Channel, Speech };

}  // namespace

// Works on a copy, leaving the source's order untouched. The stable sort keeps records on the same
// tick in source order.
TempoMap songTempoMap(const SongSource& song) {
    std::vector<GlobalRecordSource> records = song.globalRecords;
    std::stable_sort(
        records.begin(), records.end(),
        [](const GlobalRecordSource& a, const GlobalRecordSource& b) { return a.tick < b.tick; });
    std::vector<TempoChange> changes;
    for (const GlobalRecordSource& r : records) {
        changes.push_back({r.tick, r.microsecondsPerBeat, r.numerator, r.denominator});
    }
    return TempoMap(song.ticksPerBeat, std::move(changes));
}

namespace {

// Programs must be 0..N-1 (each is one patch's, as the parser checks): the
// patch at fault is the first whose program lies outside them, not the one
// sorting puts where the missing program should be. Empty when they are right.
std::string programError(const std::vector<PatchSource>& patches, const std::string& fileName) {
    // Duplicate programs were already refused, so every program in range marks a different slot.
    // With programs 0, 1 and 5, taken is [true, true, false]: the fault is the patch with program
    // 5, and the missing program is 2. Whenever there is a fault, at least one slot stays false,
    // so missing is always a real index.
    const int count = static_cast<int>(patches.size());
    const PatchSource* fault = nullptr;
    std::vector<bool> taken(static_cast<size_t>(count), false);
    for (const PatchSource& patch : patches) {
        if (patch.program >= 0 && patch.program < count) {
            taken[static_cast<size_t>(patch.program)] = true;
        } else if (fault == nullptr || patch.line < fault->line) {
            fault = &patch;
        }
    }
    if (fault == nullptr) return "";
    const auto missing = std::find(taken.begin(), taken.end(), false) - taken.begin();
    return fileName + ":" + std::to_string(fault->line) + ": patch '" + fault->name +
           "' has program " + std::to_string(fault->program) + ", but programs must be 0.." +
           std::to_string(count - 1) + ", one patch each (no patch has program " +
           std::to_string(missing) + ")";
}

}  // namespace

// The song is reset and its globals set to defaults before anything is read, so on failure it
// holds whatever was read up to the fault.
bool parseSongSource(const std::string& text, const std::string& fileName, SongSource& song,
                     std::string& error) {
    song = SongSource{};
    setDefaults(globalGroups(), song.globals.data());
    Parser parser{song};
    Block block = Block::None;
    int channel = -1;
    std::istringstream lines(text);
    std::string raw;
    try {
        while (std::getline(lines, raw)) {
            ++parser.line;
            const std::vector<std::string> t = tokenize(raw);
            if (t.empty()) continue;
            // Indentation is judged by the raw line's first byte; tokenize drops the whitespace
            // itself.
            const bool indented = std::isspace(static_cast<unsigned char>(raw[0]));
            if (!indented) {
                // Any header line ends the channel block, so channel is valid only inside one.
                channel = -1;
                if (t[0] == "song" && t.size() == 1) {
                    block = Block::Song;
                } else if (t[0] == "globals" && t.size() == 1) {
                    block = Block::Globals;
                } else if (t[0] == "patch") {
                    // A patch header always adds a patch, so back() is valid for the indented
                    // lines that follow.
                    parser.patchHeader(t);
                    block = Block::Patch;
                } else if (t[0] == "channel" && t.size() >= 2) {
                    channel = static_cast<int>(integer(t[1], "a channel number"));
                    if (channel < 0 || channel >= kChannels) fail("channels are numbered 0 to 15");
                    if (t.size() > 2) song.channels[channel].name = t[2];
                    block = Block::Channel;
                } else if (t[0] == "speech" && t.size() == 1) {
                    block = Block::Speech;
                } else {
                    fail("unknown block " + quoted(t[0]) +
                         ": expected song, globals, patch, channel or speech");
                }
                continue;
            }
            switch (block) {
                case Block::None:
                    // fail never returns, so this case cannot fall into the next.
                    fail("an indented line needs a block above it");
                case Block::Song:
                    parser.songLine(t);
                    break;
                case Block::Globals:
                    parser.globalsLine(t);
                    break;
                case Block::Patch:
                    parser.patchLine(song.patches.back(), t);
                    break;
                case Block::Channel:
                    parser.channelLine(song.channels[channel], t);
                    break;
                case Block::Speech:
                    for (const std::string& token : t) {
                        // songTokens gives a token starting with a quote only when it also ends
                        // with one, so stripping the first and last character leaves exactly the
                        // text; an unquoted word fails.
                        if (token.size() < 2 || token.front() != '"')
                            fail("speech texts are quoted");
                        song.speech.push_back(token.substr(1, token.size() - 2));
                    }
                    break;
            }
        }
    } catch (const ParseError& e) {
        // A fault inside the loop is reported at the line being read. The checks below instead
        // report the line each record or repeat came from.
        error = fileName + ":" + std::to_string(parser.line) + ": " + e.what();
        return false;
    }
    for (const auto& [lastStart, repeatLine] : parser.repeatEnds) {
        if (lastStart > song.lastTick) {
            error = fileName + ":" + std::to_string(repeatLine) +
                    ": the repeat's last note starts at tick " + std::to_string(lastStart) +
                    ", past the last tick " + std::to_string(song.lastTick) + " (raise last-tick)";
            return false;
        }
    }
    for (const GlobalRecordSource& record : song.globalRecords) {
        if (record.tick > song.lastTick) {
            error = fileName + ":" + std::to_string(record.line) + ": the tempo record at tick " +
                    std::to_string(record.tick) + " lies past the last tick " +
                    std::to_string(song.lastTick) + " (raise last-tick)";
            return false;
        }
    }
    error = programError(song.patches, fileName);
    if (!error.empty()) return false;
    // Runs only after programError passes, so afterwards each patch's index equals its program.
    std::sort(song.patches.begin(), song.patches.end(),
              [](const PatchSource& a, const PatchSource& b) { return a.program < b.program; });
    return true;
}

// A '#' outside quotes ends the line, and a bare word also ends at '#'. A '#' inside a quoted text
// is kept. A quoted token keeps both of its quotes, and its begin and end positions cover them. An
// unclosed quote stops the scan and sets the flag, while the tokens before it are still returned.
// For example, `at 1.1 note 60 # x` gives four tokens.
std::vector<SongToken> songTokens(const std::string& line, bool* unterminated) {
    std::vector<SongToken> tokens;
    if (unterminated != nullptr) *unterminated = false;
    size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
        } else if (line[i] == '#') {
            break;
        } else if (line[i] == '"') {
            const size_t end = line.find('"', i + 1);
            if (end == std::string::npos) {
                if (unterminated != nullptr) *unterminated = true;
                break;
            }
            tokens.push_back({line.substr(i, end - i + 1), i, end + 1});
            i = end + 1;
        } else {
            size_t end = i;
            while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end])) &&
                   line[end] != '#') {
                ++end;
            }
            tokens.push_back({line.substr(i, end - i), i, end});
            i = end;
        }
    }
    return tokens;
}

}  // namespace song
