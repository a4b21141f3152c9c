/*
 * Renders a song through SongPlayer in blocks of 4096 frames, converts each block to 16-bit PCM
 * and streams it into a WAV file behind a header written first. exportSongToWav settles the frame
 * count first: either a fixed length, or the song up to its last tick plus a tail, which a probe
 * player can measure by running until a second of silence. It then hands a rendering lambda to
 * writeWavFile. writeWav sends in-memory samples down the same path. The header holds the data
 * size, so the length must be known before any sample is written.
 */
#include "music/WavExport.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "music/EmbeddedSong.h"
#include "music/PcmConversion.h"
#include "music/SongPlayer.h"
#include "platform/OutputFile.h"
#include "platform/WavHeader.h"

namespace music {

namespace {

constexpr uint32_t kChannels = 2;
constexpr uint32_t kBytesPerSample = 2;
constexpr uint32_t kBytesPerFrame = kChannels * kBytesPerSample;
constexpr uint32_t kBlockFrames = 4096;
constexpr uint32_t kProgressEvery = 16;  // blocks, about 1.5 s of audio
static_assert(kBytesPerFrame == 4, "kMaxWavFrames counts 4-byte frames");

WavExportResult failure(std::string message) {
    WavExportResult result;
    result.error = std::move(message);
    return result;
}

WavExportResult tooLong() {
    return failure("a WAV file holds at most " +
                   std::to_string(kMaxWavFrames / platform::kSampleRate) +
                   " seconds of 16-bit stereo audio");
}

// Advances the player by rendering into a scratch block and discarding it; for example, 10000
// frames renders 4096, 4096 and then 1808.
void skipFrames(SongPlayer& player, uint64_t frames) {
    std::vector<float> samples(size_t{kBlockFrames} * kChannels);
    while (frames > 0) {
        const auto count = static_cast<uint32_t>(std::min<uint64_t>(kBlockFrames, frames));
        player.render(samples.data(), count);
        frames -= count;
    }
}

}  // namespace

// Turns the layout's delta-coded global records into absolute ticks, so deltas 0, 480, 960 give
// ticks 0, 480, 1440, each paired with its tempo; song::songLengthFrames then does the tempo-aware
// sum.
uint64_t songLengthFrames(const song::SongLayout& layout, uint32_t sampleRate) {
    std::vector<song::TempoAt> records;
    uint32_t tick = 0;
    for (uint32_t i = 0; i < layout.globalCount; ++i) {
        const song::GlobalRecord record =
            song::globalRecord(layout.globalRecords, layout.globalCount, i);
        tick += record.delta;
        records.push_back({tick, record.microsecondsPerBeat});
    }
    return song::songLengthFrames(layout.ticksPerBeat, records, layout.lastTick, sampleRate);
}

// Counts frames while rendering forward until `silence` frames in a row convert to 0 on both
// channels; a nonzero sample on either channel resets the run. At 44100 Hz, sound ending 2000
// frames in returns 46100. If maxFrames runs out first, cut is set and maxFrames is returned, so
// maxFrames 0 returns 0 with cut true.
uint64_t tailFrames(SongPlayer& player, uint64_t maxFrames, bool& cut) {
    const auto silence = static_cast<uint64_t>(kSilentTailSeconds * platform::kSampleRate);
    std::vector<float> samples(size_t{kBlockFrames} * kChannels);
    std::vector<int16_t> pcm(samples.size());
    uint64_t done = 0;
    uint64_t quiet = 0;  // frames in a row that convert to 0
    cut = false;
    while (done < maxFrames) {
        const auto count =
            static_cast<uint32_t>(std::min<uint64_t>(kBlockFrames, maxFrames - done));
        player.render(samples.data(), count);
        // Silence is judged after conversion, so samples that the conversion turns into 0 count as
        // quiet.
        convertToPcm16(samples.data(), pcm.data(), size_t{count} * kChannels);
        for (uint32_t i = 0; i < count; ++i) {
            quiet = pcm[2 * i] == 0 && pcm[2 * i + 1] == 0 ? quiet + 1 : 0;
            ++done;
            if (quiet == silence) return done;
        }
    }
    cut = true;
    return done;
}

WavExportResult exportSongToWav(const std::string& path, const WavExportOptions& options) {
    const std::span<const uint8_t> song = options.song.empty() ? embeddedSong() : options.song;
    auto player = std::make_unique<SongPlayer>();
    if (!player->open(song, platform::kSampleRate)) {
        return failure(std::string("bad song image: ") + player->parseError());
    }

    double seconds = options.seconds;
    // The negated comparison also rejects NaN, since every comparison with NaN is false; 0 selects
    // the song-length path below.
    if (!(seconds >= 0.0) || !std::isfinite(seconds)) {
        return failure("the length to render must be a positive number of seconds");
    }
    // Checked as a double: a huge length would overflow the integer frame count.
    if (seconds * platform::kSampleRate > static_cast<double>(kMaxWavFrames)) return tooLong();
    uint64_t frames = 0;
    bool tailCut = false;
    if (seconds > 0.0) {
        // A fixed length: 2.5 s at 44100 Hz rounds to 110250 frames.
        frames = static_cast<uint64_t>(std::llround(seconds * platform::kSampleRate));
    } else {
        // A NaN, infinite or non-positive tail is treated as no tail.
        const double tail = std::isfinite(options.tailSeconds) && options.tailSeconds > 0.0
                                ? options.tailSeconds
                                : 0.0;
        const uint64_t songFrames = songLengthFrames(player->layout(), platform::kSampleRate);
        // The sum is done in doubles, so a huge tail cannot wrap an integer total before the
        // check.
        if (static_cast<double>(songFrames) + tail * platform::kSampleRate >
            static_cast<double>(kMaxWavFrames)) {
            return tooLong();
        }
        frames = songFrames + static_cast<uint64_t>(std::llround(tail * platform::kSampleRate));
        if (options.tailUntilSilent) {
            // A first run finds where the sound dies away, so the header can
            // say the length before the sound is streamed.
            auto probe = std::make_unique<SongPlayer>();
            // The probe is a second player over the same song, so the real player is still
            // unplayed when the file is written.
            probe->open(song, platform::kSampleRate);
            probe->play(0);
            skipFrames(*probe, songFrames);
            // An unusable maxTailSeconds gives limit 0: tailFrames returns at once, and the tail
            // is reported as cut.
            const double limit = std::isfinite(options.maxTailSeconds) && options.maxTailSeconds > 0
                                     ? options.maxTailSeconds
                                     : 0.0;
            bool cut = false;
            // This measured length replaces songFrames plus tailSeconds; writeWavFile's own check
            // against kMaxWavFrames covers the total.
            frames =
                songFrames +
                tailFrames(*probe,
                           static_cast<uint64_t>(std::llround(limit * platform::kSampleRate)), cut);
            tailCut = cut;
        }
    }
    player->play(0);
    WavExportResult result = writeWavFile(
        path, frames, [&player](float* buffer, uint32_t count) { player->render(buffer, count); },
        options.progress);
    result.tailCut = tailCut;
    return result;
}

// Writes the header, carrying the final data size, first. It then pulls up to 4096 frames per
// block from source, converts them and writes them. The file is committed only after the last
// block, and any error returns at once without a commit.
WavExportResult writeWavFile(const std::string& path, uint64_t frames, const FrameSource& source,
                             const std::function<void(uint64_t, uint64_t)>& progress) {
    // writeWav and other direct callers reach here without exportSongToWav's checks; the check
    // also keeps frames × 4 within the header's 32-bit size.
    if (frames > kMaxWavFrames) return tooLong();
    // A file appears whole or not at all; a device or pipe takes the stream.
    platform::OutputFile file;
    if (std::string error = file.open(path); !error.empty()) return failure(error);

    uint8_t header[platform::kWavHeaderBytes];
    const platform::SoundFormat format{static_cast<int>(platform::kSampleRate),
                                       static_cast<int>(kChannels),
                                       static_cast<int>(kBytesPerSample * 8)};
    platform::buildWavHeader(header, format, static_cast<uint32_t>(frames * kBytesPerFrame));
    if (std::string error = file.write(header, sizeof(header)); !error.empty()) {
        return failure(error);
    }

    std::vector<float> samples(size_t{kBlockFrames} * kChannels);
    std::vector<int16_t> pcm(samples.size());
    std::vector<uint8_t> bytes(samples.size() * kBytesPerSample);
    uint64_t done = 0;
    uint32_t blocks = 0;
    while (done < frames) {
        const auto count = static_cast<uint32_t>(std::min<uint64_t>(kBlockFrames, frames - done));
        const size_t values = size_t{count} * kChannels;
        source(samples.data(), count);
        convertToPcm16(samples.data(), pcm.data(), values);
        pcm16Bytes(pcm.data(), values, bytes.data());
        if (std::string error = file.write(bytes.data(), values * kBytesPerSample);
            !error.empty()) {
            return failure(error);
        }
        done += count;
        // With nonzero frames, progress fires after every sixteenth block and once more on the
        // last block, so done equal to total is always reported.
        if (progress && (++blocks % kProgressEvery == 0 || done == frames)) progress(done, frames);
    }
    if (std::string error = file.commit(); !error.empty()) return failure(error);
    WavExportResult result;
    result.ok = true;
    result.frames = frames;
    return result;
}

// Feeds samples to writeWavFile through a source that copies the next count frames and advances
// read, which relies on blocks being requested in order; an empty result means success.
std::string writeWav(const std::string& path, const float* samples, uint64_t frames) {
    uint64_t read = 0;
    WavExportResult result = writeWavFile(
        path, frames,
        [samples, &read](float* buffer, uint32_t count) {
            std::copy_n(samples + read * kChannels, size_t{count} * kChannels, buffer);
            read += count;
        },
        nullptr);
    return result.ok ? "" : result.error;
}

}  // namespace music
