/*
 * Turns songs and text into WAV files for the capture tool. A song image comes from a file, from a
 * MIDI file converted against a bank (or the embedded song), or from the embedded song itself.
 * loadFile is the shared reader that turns each read failure into one line of text. exportSongWav
 * hands the whole render to the WAV exporter, while exportSongRangeWav drives a SongPlayer itself
 * and renders and drops the sound before the span. Progress and import notes go to stderr, and
 * each function returns "" or the error.
 */
#include "tools/capture/SoundCapture.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>

#include "music/EmbeddedSong.h"
#include "music/SongPlayer.h"
#include "music/WavExport.h"
#include "platform/SoundDevice.h"
#include "song/MidiFile.h"
#include "song/MidiImport.h"
#include "song/SongEvents.h"
#include "song/WholeFile.h"
#include "synth/SpeechDemo.h"

namespace capture {
namespace {

// Far above any song image the format can describe usefully; keeps a wrong
// file (a video, say) from being read whole into memory.
constexpr uint64_t kMaxSongFileBytes = song::kMaxInputFileBytes;
// A progress line is printed only when the percentage moves into a new band of this many points.
constexpr int kProgressStepPercent = 10;
// Frames rendered per call while skipping to the span's start; the scratch buffer holds this many
// frames at two floats each.
constexpr uint32_t kSkipBlockFrames = 4096;

// mustStartWith is passed through to readWholeFile. The cannotRead message reports errno as
// readWholeFile left it.
std::string loadFile(const std::string& path, const char* what, std::vector<uint8_t>& bytes,
                     std::string_view mustStartWith = {}) {
    const std::string name = std::string(what) + " '" + path + "'";
    std::string contents;
    switch (song::readWholeFile(path, contents, kMaxSongFileBytes, mustStartWith)) {
        case song::FileRead::cannotRead:
            return "cannot read " + name + ": " + std::strerror(errno);
        case song::FileRead::tooLarge:
            return name + " is too large";
        case song::FileRead::ok:
            break;
    }
    // An empty file is an error of its own, so a caller never gets an empty image together with
    // success.
    if (contents.empty()) return name + " is empty";
    bytes.assign(contents.begin(), contents.end());
    return "";
}

}  // namespace

std::string loadSongFile(const std::string& path, std::vector<uint8_t>& image) {
    return loadFile(path, "song", image);
}

std::string loadMidiSong(const std::string& midiPath, const std::string& bankPath,
                         std::vector<uint8_t>& image, const song::ProgramMap& programs) {
    std::vector<uint8_t> bytes;
    if (std::string error = loadFile(midiPath, "MIDI file", bytes, "MThd"); !error.empty()) {
        return error;
    }
    song::MidiFile midi;
    std::string error;
    if (!song::readMidiFile(bytes, midi, error)) return midiPath + ": " + error;
    std::vector<uint8_t> bank;
    // With a bank path, that file is read and turned into a song image. Without one, the embedded
    // song serves as the bank.
    if (!bankPath.empty()) {
        std::vector<uint8_t> bankBytes;
        if (error = loadFile(bankPath, "bank", bankBytes); !error.empty()) return error;
        if (!song::songImageFromFile(bankBytes, bankPath, bank, error)) return error;
    } else {
        const std::span<const uint8_t> embedded = music::embeddedSong();
        bank.assign(embedded.begin(), embedded.end());
    }
    song::MidiImport imported;
    if (!song::midiSongImage(midi, bank, image, imported, error, programs)) {
        return midiPath + ": " + error;
    }
    // Import notes are warnings, not failures: the skipped and changed lines are printed and the
    // image is still returned.
    for (const std::string& line : imported.skipped) {
        std::fprintf(stderr, "tarsk-capture: %s: %s\n", midiPath.c_str(), line.c_str());
    }
    for (const std::string& line : imported.changed) {
        std::fprintf(stderr, "tarsk-capture: %s: %s\n", midiPath.c_str(), line.c_str());
    }
    return "";
}

std::string exportSongWav(const std::string& path, double seconds,
                          const std::vector<uint8_t>& image, bool untilSilent) {
    music::WavExportOptions options;
    options.song = image;
    options.seconds = seconds;
    options.tailUntilSilent = untilSilent;
    int shownPercent = -1;
    // Integer percent: 4410 of 44100 frames gives 10. The total is shown in seconds by dividing
    // frames by the sample rate.
    options.progress = [&shownPercent](uint64_t done, uint64_t total) {
        const int percent = static_cast<int>(done * 100 / total);
        if (percent / kProgressStepPercent == shownPercent / kProgressStepPercent) return;
        shownPercent = percent;
        std::fprintf(stderr, "\rtarsk-capture: sound %d%% of %.1f s   ", percent,
                     static_cast<double>(total) / platform::kSampleRate);
    };
    music::WavExportResult result = music::exportSongToWav(path, options);
    std::fprintf(stderr, "\n");
    // Only a successful export whose tail was cut says so, naming the tail limit from the options.
    if (result.ok && result.tailCut) {
        std::fprintf(stderr,
                     "tarsk-capture: the sound still rang %.0f s after the last event; the WAV "
                     "stops there (give --seconds for more)\n",
                     options.maxTailSeconds);
    }
    return result.ok ? "" : result.error;
}

std::string exportSongRangeWav(const std::string& path, double from, double to) {
    const double rate = platform::kSampleRate;
    // The negated comparisons also refuse NaN, since every comparison with NaN is false. The end
    // is checked in frames against kMaxWavFrames.
    if (!(from >= 0.0) || !(to > from) ||
        !(to * rate <= static_cast<double>(music::kMaxWavFrames))) {
        return "the sound's span must lie within 0 and " +
               std::to_string(static_cast<int>(music::kMaxWavSeconds)) + " seconds";
    }
    // Both ends are rounded products, so the range matches the frames a WAV from 0 holds: from 1.5
    // at 44100 gives frame 66150.
    const auto first = static_cast<uint64_t>(std::llround(from * rate));
    const auto end = static_cast<uint64_t>(std::llround(to * rate));
    auto player = std::make_unique<music::SongPlayer>();
    if (!player->open(music::embeddedSong(), platform::kSampleRate)) {
        return std::string("bad song image: ") + player->parseError();
    }
    player->play(0);
    // The synth only plays forward: the sound before the span is rendered and dropped.
    std::vector<float> skipped(size_t{kSkipBlockFrames} * 2);
    // Skips in blocks so the scratch buffer stays small: with first at 10000, the blocks are 4096,
    // 4096 and 1808 frames.
    for (uint64_t done = 0; done < first;) {
        const auto count =
            static_cast<uint32_t>(std::min<uint64_t>(kSkipBlockFrames, first - done));
        player->render(skipped.data(), count);
        done += count;
    }
    int shownPercent = -1;
    // The player continues from frame first and renders straight into the writer's buffer until
    // end - first frames are written.
    music::WavExportResult result = music::writeWavFile(
        path, end - first,
        [&player](float* buffer, uint32_t count) { player->render(buffer, count); },
        [&shownPercent](uint64_t done, uint64_t total) {
            const int percent = static_cast<int>(done * 100 / total);
            if (percent / kProgressStepPercent == shownPercent / kProgressStepPercent) return;
            shownPercent = percent;
            std::fprintf(stderr, "\rtarsk-capture: sound %d%% of %.1f s   ", percent,
                         static_cast<double>(total) / platform::kSampleRate);
        });
    std::fprintf(stderr, "\n");
    return result.ok ? "" : result.error;
}

std::string exportSpeechWav(const std::string& path, const std::string& text) {
    // The samples are two per frame, so the frame count passed on is half the sample count.
    const std::vector<float> samples = synth::renderSpeechDemo(text.c_str());
    if (samples.empty()) return "nothing to say: the text is empty";
    return music::writeWav(path, samples.data(), samples.size() / 2);
}

}  // namespace capture
