// Offline export of a song to a WAV file: the song is played from its start
// through the same SongPlayer and the same PCM conversion as the live sound
// stream, at 44100 Hz, and written as a standard 16-bit stereo PCM WAV.
//
// It goes where it is named (platform/OutputFile.h): a file appears complete
// or not at all, a link's target is written, a device or pipe takes the
// stream. A song image that does not parse, or an output that cannot be
// written, gives a one-line error.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "platform/SoundDevice.h"
#include "platform/WavHeader.h"
#include "song/SequencerClock.h"
#include "song/SongImage.h"

namespace music {

class SongPlayer;

constexpr double kExportTailSeconds = song::kSongTailSeconds;
constexpr double kSilentTailSeconds = 1.0;  // silence that ends a tail
constexpr double kMaxTailSeconds = 60.0;

// The most a 16-bit stereo WAV file holds: its RIFF sizes are 32-bit.
constexpr uint64_t kMaxWavFrames = (0xFFFFFFFFull - (platform::kWavHeaderBytes - 8)) / 4;
constexpr double kMaxWavSeconds = static_cast<double>(kMaxWavFrames) / platform::kSampleRate;

struct WavExportOptions {
    std::span<const uint8_t> song;  // empty: the embedded song
    double seconds = 0.0;           // 0: the whole song (up to its last tick) plus the tail
    double tailSeconds = kExportTailSeconds;
    // With seconds 0: instead of tailSeconds, render past the last tick until
    // the sound has died away (a second below the 16-bit floor), at most
    // maxTailSeconds past it.
    bool tailUntilSilent = false;
    double maxTailSeconds = kMaxTailSeconds;
    // Called now and then with the frames written so far and the total.
    std::function<void(uint64_t done, uint64_t total)> progress;
};

struct WavExportResult {
    bool ok = false;
    std::string error;  // one line, when not ok
    uint64_t frames = 0;
    bool tailCut = false;  // the sound still rang when maxTailSeconds ran out
};

WavExportResult exportSongToWav(const std::string& path, const WavExportOptions& options = {});

// Fills buffer with count interleaved stereo frames, the next ones of the sound.
using FrameSource = std::function<void(float* buffer, uint32_t count)>;

// frames of 44100 Hz stereo from source, converted as the sound stream does,
// to a WAV at path (complete or not at all). progress may be empty.
WavExportResult writeWavFile(const std::string& path, uint64_t frames, const FrameSource& source,
                             const std::function<void(uint64_t done, uint64_t total)>& progress);

// Interleaved stereo samples already in memory to a WAV; "" or the error.
std::string writeWav(const std::string& path, const float* samples, uint64_t frames);

// Frames of sound after frame start until a second of 16-bit silence (that
// second included), at most maxFrames; cut says whether the limit ended it.
// The player is rendered forward from where it stands.
uint64_t tailFrames(SongPlayer& player, uint64_t maxFrames, bool& cut);

// Samples from the start of the song to its last tick, following its tempo records.
uint64_t songLengthFrames(const song::SongLayout& layout, uint32_t sampleRate);

}  // namespace music
