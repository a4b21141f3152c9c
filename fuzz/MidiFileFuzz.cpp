// libFuzzer target: the MIDI file reader and what the song compiler does with
// a file it accepts. Every input is read as a Standard MIDI File; one that
// reads must write and read back to the same events. Imported at its own
// division, a take the import does not refuse must make an image the player
// accepts (the import names every event a song cannot hold). Imported at the
// show's 128 ticks per beat, when the events compile to an image the player
// accepts, the song text written for them must compile to that same image,
// unless the writer warned that it could not. Build and run with scripts/fuzz
// (see fuzz/README.md).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "song/MidiFile.h"
#include "song/MidiImport.h"
#include "song/SongCompile.h"
#include "song/SongImage.h"
#include "song/SongParser.h"
#include "song/SongText.h"
#include "song/SongWriter.h"

namespace {

constexpr uint32_t kTicksPerBeat = 128;
const char kPatches[] = "patch lead program 0\n    polyphony 4\n";

bool sameEvents(const song::MidiFile& a, const song::MidiFile& b) {
    if (a.tracks.size() != b.tracks.size() || a.division != b.division) return false;
    for (size_t t = 0; t < a.tracks.size(); ++t) {
        const auto& x = a.tracks[t].events;
        const auto& y = b.tracks[t].events;
        if (x.size() != y.size()) return false;
        for (size_t i = 0; i < x.size(); ++i) {
            if (x[i].tick != y[i].tick || x[i].status != y[i].status || x[i].data1 != y[i].data1 ||
                x[i].data2 != y[i].data2 || x[i].payload != y[i].payload) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    song::MidiFile midi;
    std::string error;
    if (!song::readMidiFile(std::span(data, size), midi, error)) {
        if (error.rfind("byte ", 0) != 0) __builtin_trap();  // every error names its byte
        return 0;
    }
    song::MidiFile again;
    if (!song::readMidiFile(song::writeMidiFile(midi), again, error) || !sameEvents(midi, again)) {
        __builtin_trap();
    }

    song::SongSource patches;
    if (!song::parseSongSource(kPatches, "patches", patches, error)) __builtin_trap();
    {
        song::MidiImport exact = song::importMidi(midi, song::MidiImportOptions{});
        if (exact.error.empty()) {
            song::SongSource target = song::compiledTarget(exact.song, patches);
            std::vector<uint8_t> image;
            song::SongLayout layout;
            song::SongParseError refusal;
            if (!song::writeSongImage(target, image, error) ||
                !song::parseSongImage(std::span<const uint8_t>(image), layout, refusal)) {
                __builtin_trap();  // a take the import let through that no song holds
            }
        } else if (exact.error.rfind("track ", 0) != 0 &&
                   exact.error.rfind("the take has no notes to play: ", 0) != 0) {
            __builtin_trap();  // every refusal names its event, or says there is no note
        }
    }

    song::MidiImport imported = song::importMidi(midi, kTicksPerBeat);
    song::SongSource target = song::compiledTarget(imported.song, patches);
    std::vector<uint8_t> image;
    if (!song::writeSongImage(target, image, error)) return 0;  // a gap over 24 bits, say
    song::SongLayout layout;
    song::SongParseError refusal;
    if (!song::parseSongImage(std::span<const uint8_t>(image), layout, refusal)) return 0;

    song::SongTextInput input;
    input.events = &imported.song;
    input.patches = &patches;
    input.patchesText = kPatches;
    std::string warning;
    const std::string text = song::songText(input, warning);
    song::SongSource parsed;
    std::vector<uint8_t> compiled;
    if (!song::compileSong(text, "imported", parsed, compiled, error)) __builtin_trap();
    if (warning.empty() && compiled != image) __builtin_trap();
    return 0;
}
