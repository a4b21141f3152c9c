// tarsk-songc: compiles a song source (see song/SongParser.h for the language)
// into the song image the player reads, as a binary file and/or as a C++
// source that embeds it as music::embeddedSong(); and takes songs to and
// from Standard MIDI Files.
//
//   tarsk-songc SOURCE [--image FILE] [--cpp FILE] [--free] [--summary]
//   tarsk-songc --to-midi SONG OUT.mid
//   tarsk-songc --from-midi IN.mid --patches SONG [-o OUT.song] [--ticks-per-beat N]
//                                 [--program-map FROM=TO,...]
//   tarsk-songc --decompile IMAGE [-o OUT.song]
//
// Unless --free is given, the song must keep the show's facts (song/ShowFacts.h);
// the build uses this to stop a song that drifts. --summary lists the events
// with their times in seconds.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/OutputFile.h"
#include "song/MidiExport.h"
#include "song/MidiFile.h"
#include "song/MidiImport.h"
#include "song/ShowFacts.h"
#include "song/SongCompile.h"
#include "song/SongEdit.h"
#include "song/SongEvents.h"
#include "song/SongParser.h"
#include "song/SongText.h"
#include "song/SongWriter.h"
#include "song/TempoMap.h"
#include "song/WholeFile.h"

namespace {

// Array elements per line in the generated C++ source.
constexpr int kBytesPerLine = 16;
constexpr double kNanosecondsPerSecond = 1e9;
// Failures exit 1 and usage errors exit 2. The compile and show-facts paths in main return 1
// directly.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Printed to standard error by usage() on bad arguments, and to standard output by --help.
const char kUsage[] =
    "usage: tarsk-songc SOURCE [--image FILE] [--cpp FILE] [--free] [--summary]\n"
    "       tarsk-songc --to-midi SONG OUT.mid\n"
    "       tarsk-songc --from-midi IN.mid --patches SONG.song [-o OUT.song]\n"
    "                   [--ticks-per-beat N] [--program-map FROM=TO,...]\n"
    "       tarsk-songc --decompile IMAGE [-o OUT.song]\n"
    "  SOURCE              song source text (the language: song/SongParser.h)\n"
    "  --image FILE        write the compiled song image\n"
    "  --cpp FILE          write a C++ source that embeds the image\n"
    "  --free              do not hold the song to the show's fixed facts\n"
    "  --summary           list the events with their times in seconds\n"
    "  --to-midi           the song (source or image) as a Standard MIDI File: format 1,\n"
    "                      a tempo track and one track per channel, MIDI channel n for\n"
    "                      synth channel n, the song's ticks per beat as the division;\n"
    "                      its tempo map is the one the show's player plays at 44.1 kHz\n"
    "                      (a song with 'clock exact' keeps its own tempo records),\n"
    "                      and held notes end after the song's 4-second tail\n"
    "  --from-midi         song source from a MIDI file's tempo and events, with the\n"
    "                      patches, globals and speech of --patches; written to OUT.song,\n"
    "                      or to standard output without -o. Every event keeps its tick:\n"
    "                      the song takes the file's division as its ticks per beat and\n"
    "                      ends where the take ends, with an exact clock (each event on\n"
    "                      the frame a host plays it at); the sustain pedal (64) and\n"
    "                      all notes/sound off (123, 120) are applied\n"
    "  --ticks-per-beat N  rescale the take to N ticks per beat (events round to the\n"
    "                      nearest tick; how many moved is reported)\n"
    "  --program-map M     play the file's program FROM with the bank's program TO, for\n"
    "                      each FROM=TO in M (e.g. 0=2,40=1); a program the bank lacks\n"
    "                      is silent, and said once\n"
    "  --decompile         a song image back to song source that compiles to exactly\n"
    "                      its bytes (tempo, events, globals, patches, speech); written\n"
    "                      to OUT.song, or to standard output without -o\n"
    "Outputs go where named: a file is replaced whole (a link's target), a device or\n"
    "pipe (/dev/stdout) is written directly; an output naming an input is refused.\n";

// Returns the usage exit code so callers can write "return usage();".
int usage() {
    std::cerr << kUsage;
    return kExitUsage;
}

int fail(const std::string& message) {
    std::cerr << "tarsk-songc: " << message << "\n";
    return kExitFailure;
}

// Drops the directory and the last extension, so "songs/show.song" gives "show". With no '/',
// find_last_of returns npos and npos + 1 wraps to 0, so the whole path is kept. A name with no '.'
// is kept whole, because substr(0, npos) takes everything.
std::string baseName(const std::string& path) {
    const std::string name = path.substr(path.find_last_of('/') + 1);
    return name.substr(0, name.find_last_of('.'));
}

// "" or one line: files are read up to the limit every tool keeps; a MIDI
// file is refused by its first bytes before the rest is read.
std::string readInput(const std::string& path, std::string& contents,
                      std::string_view mustStartWith = {}) {
    // errno is read right after the failed read. The size limit is shown in MiB by shifting the
    // byte count right by 20, which rounds down.
    switch (song::readWholeFile(path, contents, song::kMaxInputFileBytes, mustStartWith)) {
        case song::FileRead::cannotRead:
            return "cannot read '" + path + "': " + std::strerror(errno);
        case song::FileRead::tooLarge:
            return "'" + path + "' is too large: more than " +
                   std::to_string(song::kMaxInputFileBytes >> 20) + " MiB";
        case song::FileRead::ok:
            break;
    }
    return "";
}

// Views the string's bytes as uint8_t for platform::writeOutputFile. Returns its error text, which
// is "" on success.
std::string writeOutput(const std::string& path, const std::string& contents) {
    return platform::writeOutputFile(
        path, std::span(reinterpret_cast<const uint8_t*>(contents.data()), contents.size()));
}

// An output that is one of the inputs would destroy what is being read.
std::string refuseInputAsOutput(const std::string& output,
                                std::initializer_list<std::string> inputs) {
    // An empty output means none was asked for, so it is never refused. Each input is compared
    // with platform::sameFile, and the first match is reported.
    for (const std::string& input : inputs) {
        if (!output.empty() && platform::sameFile(input, output)) {
            return "the output '" + output + "' is the input '" + input + "'; name another file";
        }
    }
    return "";
}

// The array is sized to the image and holds each byte in decimal with a trailing comma,
// kBytesPerLine to a line. A 20-byte image gives one line of 16 and one of 4. The span returned by
// embeddedSong covers the whole array.
std::string cppSource(const std::vector<uint8_t>& image, const std::string& sourceName) {
    std::ostringstream out;
    out << "// Generated by tarsk-songc from " << sourceName << "; edit the song source instead.\n"
        << "#include \"music/EmbeddedSong.h\"\n\n"
        << "namespace music {\n\nnamespace {\n\n"
        << "alignas(4) constexpr uint8_t kSongImage[" << image.size() << "] = {";
    for (size_t i = 0; i < image.size(); ++i) {
        out << (i % kBytesPerLine == 0 ? "\n    " : " ") << static_cast<int>(image[i]) << ",";
    }
    out << "\n};\n\n}  // namespace\n\n"
        << "std::span<const uint8_t> embeddedSong() {\n    return kSongImage;\n}\n\n"
        << "}  // namespace music\n";
    return out.str();
}

// Seconds from the song's start, on the song's own tempo map.
double seconds(const song::SongSource& song, uint32_t tick) {
    // The tempo map is rebuilt from every global record on each call, with each record's tempo and
    // time signature, and it is read at one tick.
    std::vector<song::TempoChange> changes;
    for (const song::GlobalRecordSource& record : song.globalRecords) {
        changes.push_back(
            {record.tick, record.microsecondsPerBeat, record.numerator, record.denominator});
    }
    const song::TempoMap map(song.ticksPerBeat, std::move(changes));
    return static_cast<double>(map.nanosecondsAt(tick)) / kNanosecondsPerSecond;
}

// A channel with no note records is skipped even if it has program records. Within a channel the
// programs come first, then the notes, each list in its stored order. A note whose second value is
// 0 is printed as "off".
void printSummary(const song::SongSource& song, size_t imageSize) {
    std::printf("image %zu bytes, last tick %u (%.1f s)\n", imageSize, song.lastTick,
                seconds(song, song.lastTick));
    for (int c = 0; c < song::kChannels; ++c) {
        const song::ChannelSource& channel = song.channels[c];
        if (channel.notes.empty()) continue;
        std::printf("channel %d %s: %zu note records, %zu programs\n", c, channel.name.c_str(),
                    channel.notes.size(), channel.programs.size());
        for (const song::EventSource& program : channel.programs) {
            std::printf("  %7.2f s  program %d\n", seconds(song, program.tick), program.a);
        }
        for (const song::EventSource& note : channel.notes) {
            std::printf("  %7.2f s  note %d %s\n", seconds(song, note.tick), note.a,
                        note.b == 0 ? "off" : "on");
        }
    }
}

int toMidi(const std::string& songPath, const std::string& midiPath) {
    // The output is refused before anything is read, so a clash fails without touching either
    // file.
    if (std::string error = refuseInputAsOutput(midiPath, {songPath}); !error.empty()) {
        return fail(error);
    }
    std::string contents;
    if (std::string error = readInput(songPath, contents); !error.empty()) return fail(error);
    song::SongSource song;
    std::string error;
    std::vector<uint8_t> image;
    // Compiling sorts every list as the image has it and checks the song as
    // the player does; a file that is no song text is read as an image.
    if (!song::compileSong(contents, songPath, song, image, error)) {
        // Reached when the text does not compile; the bytes are then tried as an image, and only
        // the image error is reported. song is emptied so readSongEvents starts from a blank
        // source, whatever the failed compile left in it.
        const std::vector<uint8_t> bytes(contents.begin(), contents.end());
        std::string fileError;
        if (!song::songImageFromFile(bytes, songPath, image, fileError)) return fail(fileError);
        song = song::SongSource{};
        if (!song::readSongEvents(image, song, error)) return fail(songPath + ": " + error);
    }
    song::MidiFile midi;
    // The song file's base name, such as "show" for "songs/show.song", goes to songToMidi.
    if (!song::songToMidi(song, baseName(songPath), midi, error)) {
        return fail(songPath + ": " + error);
    }
    const std::vector<uint8_t> bytes = song::writeMidiFile(midi);
    // The MIDI bytes are already uint8_t, so they go straight to writeOutputFile.
    if (std::string writeError = platform::writeOutputFile(midiPath, bytes); !writeError.empty()) {
        return fail(writeError);
    }
    return 0;
}

// Filled from the --from-midi arguments. An empty outPath means standard output, and an empty
// programs map is passed to the import as it is.
struct FromMidiOptions {
    std::string midiPath;
    std::string patchesPath;
    std::string outPath;
    uint32_t ticksPerBeat = 0;  // 0: the file's division
    song::ProgramMap programs;
};

// The division's note for the user: kept, or rescaled and what that moved.
void reportTiming(const FromMidiOptions& o, const song::MidiFile& midi,
                  const song::MidiImport& imported) {
    // Prints nothing when the take keeps its division. For example, a 480-division file with
    // --ticks-per-beat 96 prints "480 ticks per quarter rescaled to 96 ticks per beat", then
    // either the moved count or "no event moved".
    if (o.ticksPerBeat == 0 || o.ticksPerBeat == midi.division) return;
    std::fprintf(stderr, "tarsk-songc: %s: %u ticks per quarter rescaled to %u ticks per beat",
                 o.midiPath.c_str(), midi.division, o.ticksPerBeat);
    if (imported.movedEvents > 0) {
        std::fprintf(stderr,
                     "; %u events moved to the nearest tick, by at most %.2f of the file's ticks",
                     imported.movedEvents, imported.largestMove);
    } else {
        std::fprintf(stderr, "; no event moved");
    }
    std::fprintf(stderr, "\n");
}

// Steps in order: refuse a clashing output, read and parse the MIDI file, compile the patches
// song, import the take against its bank, check the take as a song image, render song text,
// recompile that text, and write it. Any failure returns before the write, so no partial output is
// left.
int fromMidi(const FromMidiOptions& o) {
    if (std::string error = refuseInputAsOutput(o.outPath, {o.midiPath, o.patchesPath});
        !error.empty()) {
        return fail(error);
    }
    std::string bytes;
    // The "MThd" prefix lets readWholeFile refuse a file that is not MIDI before reading the rest
    // of it.
    if (std::string error = readInput(o.midiPath, bytes, "MThd"); !error.empty()) {
        return fail(error);
    }
    song::MidiFile midi;
    std::string error;
    if (!song::readMidiFile(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                            midi, error)) {
        return fail(o.midiPath + ": " + error);
    }
    std::string patchesText;
    if (std::string readError = readInput(o.patchesPath, patchesText); !readError.empty()) {
        return fail(readError);
    }
    // Gives a named refusal for a MIDI file passed as --patches, instead of a compile error. A
    // text shorter than four bytes compares unequal.
    if (patchesText.compare(0, 4, "MThd") == 0) {
        return fail("'" + o.patchesPath +
                    "' is a MIDI file; --patches wants the song whose patches the take plays");
    }
    // The patches' own song, compiled: its bank is what the take plays with.
    song::SongSource patches;
    std::vector<uint8_t> bank;
    if (!song::compileSong(patchesText, o.patchesPath, patches, bank, error)) return fail(error);
    song::SongLayout layout;
    song::SongParseError parseError;
    // The compiled bank is parsed back as an image to get its patch map, which the import checks
    // programs against.
    if (!song::parseSongImage(bank, layout, parseError)) {
        return fail(o.patchesPath + ": " + parseError.message);
    }
    const synth::PatchMap patchMap{layout.patchMap, layout.patchMapSize};

    song::MidiImportOptions options;
    options.ticksPerBeat = o.ticksPerBeat;
    options.programs = o.programs;
    // options.bank points at the local patchMap, which must outlive importMidi.
    options.bank = &patchMap;
    song::MidiImport imported = song::importMidi(midi, options);
    // Only an import error is fatal. Skipped and changed events are reported on standard error,
    // one line each, and the import goes on.
    if (!imported.error.empty()) return fail(o.midiPath + ": " + imported.error);
    reportTiming(o, midi, imported);
    for (const std::string& line : imported.skipped) {
        std::fprintf(stderr, "tarsk-songc: %s: %s\n", o.midiPath.c_str(), line.c_str());
    }
    for (const std::string& line : imported.changed) {
        std::fprintf(stderr, "tarsk-songc: %s: %s\n", o.midiPath.c_str(), line.c_str());
    }
    // The take with the bank, as the player will check it: a refusal names
    // the MIDI file, not a line of a text that is not written.
    {
        // Works on a copy, so imported.song reaches songText below unchanged.
        song::SongSource events = imported.song;
        std::vector<uint8_t> eventImage;
        std::vector<uint8_t> image;
        // An events-only image is built first; replaceBank then puts the patches' bank into it,
        // giving the image the player would get.
        if (!song::writeSongImage(events, eventImage, error) ||
            !song::replaceBank(eventImage, bank, image, error)) {
            return fail(o.midiPath + ": the take cannot be stored in a song: " + error);
        }
        song::SongLayout check;
        if (!song::parseSongImage(image, check, parseError)) {
            return fail(o.midiPath +
                        ": the take cannot be played as a song: " + parseError.message);
        }
    }

    // input points at imported.song and patches, which stay alive until songText returns. Both
    // file names lose their directories in the comment.
    song::SongTextInput input;
    input.events = &imported.song;
    input.patches = &patches;
    input.patchesText = patchesText;
    input.comment = "Imported by tarsk-songc from " +
                    o.midiPath.substr(o.midiPath.find_last_of('/') + 1) + " (format " +
                    std::to_string(midi.format) + ", " + std::to_string(midi.division) +
                    " ticks per quarter)\nwith the patches of " +
                    o.patchesPath.substr(o.patchesPath.find_last_of('/') + 1) + ".";
    std::string warning;
    // A warning from songText is reported but does not stop the write.
    const std::string text = song::songText(input, warning);
    if (!warning.empty()) {
        std::fprintf(stderr, "tarsk-songc: %s: %s\n", o.midiPath.c_str(), warning.c_str());
    }

    // What is written must compile: checked before anything is written.
    song::SongSource check;
    std::vector<uint8_t> image;
    // Compiling the generated text again keeps an output that would not compile from being
    // written. Errors name the MIDI file with "(as song text)".
    if (!song::compileSong(text, o.midiPath + " (as song text)", check, image, error)) {
        return fail("the song text written for " + o.midiPath +
                    " does not compile, which is a fault of tarsk-songc: " + error);
    }
    // With no -o the text goes to /dev/stdout, which the usage text says is written directly
    // rather than replaced.
    const std::string out = o.outPath.empty() ? "/dev/stdout" : o.outPath;
    if (std::string writeError = writeOutput(out, text); !writeError.empty()) {
        return fail(writeError);
    }
    return 0;
}

int decompile(const std::string& imagePath, const std::string& outPath) {
    // Follows the same order as toMidi: refuse a clashing output, read, convert, then write.
    if (std::string refusal = refuseInputAsOutput(outPath, {imagePath}); !refusal.empty()) {
        return fail(refusal);
    }
    std::string contents;
    if (std::string readError = readInput(imagePath, contents); !readError.empty()) {
        return fail(readError);
    }
    std::vector<uint8_t> image;
    std::string error;
    // songImageFromFile turns the raw file bytes into the image; its error message is passed
    // through as it is.
    if (!song::songImageFromFile(std::vector<uint8_t>(contents.begin(), contents.end()), imagePath,
                                 image, error)) {
        return fail(error);
    }
    std::string text;
    if (!song::songTextFromImage(image, text, error)) return fail(imagePath + ": " + error);
    const std::string out = outPath.empty() ? "/dev/stdout" : outPath;
    if (std::string writeError = writeOutput(out, text); !writeError.empty()) {
        return fail(writeError);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // args leaves out the program name. A --help or -h anywhere wins over every mode and exits 0
    // with the usage on standard output.
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& arg : args) {
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
    }
    // The mode comes from the first argument only. --to-midi takes exactly two operands.
    if (!args.empty() && args[0] == "--to-midi") {
        if (args.size() != 3) return usage();
        return toMidi(args[1], args[2]);
    }
    if (!args.empty() && args[0] == "--decompile") {
        // Only "IMAGE" or "IMAGE -o OUT" is accepted; "-o OUT IMAGE" gives the usage.
        if (args.size() == 2) return decompile(args[1], "");
        if (args.size() == 4 && args[2] == "-o") return decompile(args[1], args[3]);
        return usage();
    }
    if (!args.empty() && args[0] == "--from-midi") {
        FromMidiOptions o;
        // The word after --from-midi is always the MIDI path.
        if (args.size() < 2) return usage();
        o.midiPath = args[1];
        for (size_t i = 2; i < args.size(); ++i) {
            // An option whose value is missing at the end falls to the final else and prints the
            // usage. A repeated option keeps its last value.
            if (args[i] == "--patches" && i + 1 < args.size()) {
                o.patchesPath = args[++i];
            } else if (args[i] == "-o" && i + 1 < args.size()) {
                o.outPath = args[++i];
            } else if (args[i] == "--ticks-per-beat" && i + 1 < args.size()) {
                const std::string& value = args[++i];
                char* end = nullptr;
                // strtoul alone would accept "-1" by negating it and "96x" by stopping early. The
                // checks on the first character, *end and the range turn those, "0" and anything
                // above kMaxTicksPerBeat into exit 2.
                const unsigned long n = std::strtoul(value.c_str(), &end, 10);
                if (value.empty() || *end != '\0' || value[0] == '-' || n == 0 ||
                    n > song::kMaxTicksPerBeat) {
                    std::cerr << "tarsk-songc: --ticks-per-beat wants a whole number from 1 to "
                              << song::kMaxTicksPerBeat << ", not \"" << value << "\"\n";
                    return kExitUsage;
                }
                o.ticksPerBeat = static_cast<uint32_t>(n);
            } else if (args[i] == "--program-map" && i + 1 < args.size()) {
                std::string error;
                // A program map that does not parse is a usage error (exit 2) with the parser's
                // message.
                if (!song::parseProgramMap(args[++i], o.programs, error)) {
                    std::cerr << "tarsk-songc: " << error << "\n";
                    return kExitUsage;
                }
            } else {
                return usage();
            }
        }
        // --patches is checked only after every argument has been read, so its position among the
        // options does not matter.
        if (o.patchesPath.empty()) {
            std::cerr << "tarsk-songc: --from-midi needs --patches SONG.song, the song whose "
                         "patches the take plays\n";
            return kExitUsage;
        }
        return fromMidi(o);
    }

    // Compile mode reads argv directly. Only the first argument not starting with '-' becomes the
    // source; a second one or an unknown flag prints the usage.
    std::string sourcePath;
    std::string imagePath;
    std::string cppPath;
    bool showFacts = true;
    bool summary = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--image" && i + 1 < argc) {
            imagePath = argv[++i];
        } else if (arg == "--cpp" && i + 1 < argc) {
            cppPath = argv[++i];
        } else if (arg == "--free") {
            showFacts = false;
        } else if (arg == "--summary") {
            summary = true;
        } else if (sourcePath.empty() && arg[0] != '-') {
            sourcePath = arg;
        } else {
            return usage();
        }
    }
    if (sourcePath.empty()) return usage();

    // Both outputs are checked against the source before it is read.
    if (std::string error = refuseInputAsOutput(imagePath, {sourcePath}); !error.empty()) {
        return fail(error);
    }
    if (std::string error = refuseInputAsOutput(cppPath, {sourcePath}); !error.empty()) {
        return fail(error);
    }
    std::string text;
    if (std::string error = readInput(sourcePath, text); !error.empty()) return fail(error);

    song::SongSource song;
    std::string error;
    std::vector<uint8_t> image;
    // The compile error is printed as it is, without the "tarsk-songc:" prefix.
    if (!song::compileSong(text, sourcePath, song, image, error)) {
        std::cerr << error << "\n";
        return 1;
    }
    // The summary is printed before the facts check, so it also appears for a song that drifted.
    if (summary) printSummary(song, image.size());
    // Every fault is listed before exiting 1, and nothing is written in that case.
    if (showFacts) {
        const std::vector<std::string> faults = song::checkShowFacts(song, image);
        for (const std::string& fault : faults) {
            std::cerr << sourcePath << ": the show's song drifted: " << fault << "\n";
        }
        if (!faults.empty()) return 1;
    }

    // The directory-free name is used only in the header comment of the generated C++ source.
    const std::string sourceName = sourcePath.substr(sourcePath.find_last_of('/') + 1);
    // The image is written before the C++ source, so a failed C++ write leaves the image already
    // written.
    if (!imagePath.empty()) {
        if (std::string error = platform::writeOutputFile(imagePath, image); !error.empty()) {
            return fail(error);
        }
    }
    if (!cppPath.empty()) {
        if (std::string error = writeOutput(cppPath, cppSource(image, sourceName));
            !error.empty()) {
            return fail(error);
        }
    }
    return 0;
}
