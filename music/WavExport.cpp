#include "music/WavExport.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "music/EmbeddedSong.h"
#include "music/PcmConversion.h"
#include "music/SongPlayer.h"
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

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

uint64_t songLengthFrames(const song::SongLayout& layout, uint32_t sampleRate) {
    uint64_t frames = 0;
    uint64_t tick = 0;
    uint64_t scaled = defaultSamplesPerBeatScaled(sampleRate);
    const uint64_t divisor = uint64_t{layout.ticksPerBeat} * 10000;
    for (uint32_t i = 0; i < layout.globalCount; ++i) {
        const song::GlobalRecord record =
            song::globalRecord(layout.globalRecords, layout.globalCount, i);
        const uint64_t recordTick = tick + record.delta;
        if (recordTick > layout.lastTick) break;
        frames += (recordTick - tick) * scaled / divisor;
        tick = recordTick;
        scaled = samplesPerBeatScaled(sampleRate, record.microsecondsPerBeat);
    }
    return frames + (layout.lastTick - tick) * scaled / divisor;
}

WavExportResult exportSongToWav(const std::string& path, const WavExportOptions& options) {
    const std::span<const uint8_t> song = options.song.empty() ? embeddedSong() : options.song;
    auto player = std::make_unique<SongPlayer>();
    if (!player->open(song, platform::kSampleRate)) {
        return failure(std::string("bad song image: ") + player->parseError());
    }

    double seconds = options.seconds;
    if (!(seconds >= 0.0) || !std::isfinite(seconds)) {
        return failure("the length to render must be a positive number of seconds");
    }
    // Checked as a double: a huge length would overflow the integer frame count.
    if (seconds * platform::kSampleRate > static_cast<double>(kMaxWavFrames)) return tooLong();
    uint64_t frames = 0;
    if (seconds > 0.0) {
        frames = static_cast<uint64_t>(std::llround(seconds * platform::kSampleRate));
    } else {
        const double tail = std::isfinite(options.tailSeconds) && options.tailSeconds > 0.0
                                ? options.tailSeconds
                                : 0.0;
        const uint64_t songFrames = songLengthFrames(player->layout(), platform::kSampleRate);
        if (static_cast<double>(songFrames) + tail * platform::kSampleRate >
            static_cast<double>(kMaxWavFrames)) {
            return tooLong();
        }
        frames = songFrames + static_cast<uint64_t>(std::llround(tail * platform::kSampleRate));
    }
    player->play(0);
    return writeWavFile(
        path, frames, [&player](float* buffer, uint32_t count) { player->render(buffer, count); },
        options.progress);
}

WavExportResult writeWavFile(const std::string& path, uint64_t frames, const FrameSource& source,
                             const std::function<void(uint64_t, uint64_t)>& progress) {
    if (frames > kMaxWavFrames) return tooLong();
    // Written under a temporary name beside the target, renamed when complete.
    const std::filesystem::path target(path);
    std::filesystem::path partial = target;
    partial += ".partial";
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(partial.string().c_str(), "wb"));
    if (!file) {
        return failure("cannot write '" + target.string() + "': " + std::strerror(errno));
    }
    auto abandon = [&](const std::string& what) {
        const std::string reason = std::strerror(errno);
        file.reset();
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return failure(what + " '" + target.string() + "': " + reason);
    };

    uint8_t header[platform::kWavHeaderBytes];
    const platform::SoundFormat format{static_cast<int>(platform::kSampleRate),
                                       static_cast<int>(kChannels),
                                       static_cast<int>(kBytesPerSample * 8)};
    platform::buildWavHeader(header, format, static_cast<uint32_t>(frames * kBytesPerFrame));
    if (std::fwrite(header, 1, sizeof(header), file.get()) != sizeof(header)) {
        return abandon("cannot write");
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
        if (std::fwrite(bytes.data(), 1, values * kBytesPerSample, file.get()) !=
            values * kBytesPerSample) {
            return abandon("cannot write");
        }
        done += count;
        if (progress && (++blocks % kProgressEvery == 0 || done == frames)) progress(done, frames);
    }

    if (std::fclose(file.release()) != 0) {
        const std::string reason = std::strerror(errno);
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return failure("cannot write '" + target.string() + "': " + reason);
    }
    std::error_code renameError;
    std::filesystem::rename(partial, target, renameError);
    if (renameError) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        return failure("cannot rename '" + partial.string() + "' to '" + target.string() +
                       "': " + renameError.message());
    }
    WavExportResult result;
    result.ok = true;
    result.frames = frames;
    return result;
}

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
