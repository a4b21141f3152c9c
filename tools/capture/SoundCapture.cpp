#include "tools/capture/SoundCapture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "music/WavExport.h"
#include "platform/SoundDevice.h"
#include "synth/SpeechDemo.h"

namespace capture {
namespace {

// Far above any song image the format can describe usefully; keeps a wrong
// file (a video, say) from being read whole into memory.
constexpr long kMaxSongFileBytes = 16L << 20;
constexpr int kProgressStepPercent = 10;

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

}  // namespace

std::string loadSongFile(const std::string& path, std::vector<uint8_t>& image) {
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return "cannot read song '" + path + "': " + std::strerror(errno);
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return "cannot read song '" + path + "'";
    const long size = std::ftell(file.get());
    if (size <= 0) return "song '" + path + "' is empty";
    if (size > kMaxSongFileBytes) return "song '" + path + "' is too large to be a song image";
    std::rewind(file.get());
    image.resize(static_cast<size_t>(size));
    if (std::fread(image.data(), 1, image.size(), file.get()) != image.size()) {
        return "cannot read song '" + path + "'";
    }
    return "";
}

std::string exportSongWav(const std::string& path, double seconds,
                          const std::vector<uint8_t>& image) {
    music::WavExportOptions options;
    options.song = image;
    options.seconds = seconds;
    int shownPercent = -1;
    options.progress = [&shownPercent](uint64_t done, uint64_t total) {
        const int percent = static_cast<int>(done * 100 / total);
        if (percent / kProgressStepPercent == shownPercent / kProgressStepPercent) return;
        shownPercent = percent;
        std::fprintf(stderr, "\rtarsk-capture: sound %d%% of %.1f s   ", percent,
                     static_cast<double>(total) / platform::kSampleRate);
    };
    music::WavExportResult result = music::exportSongToWav(path, options);
    std::fprintf(stderr, "\n");
    return result.ok ? "" : result.error;
}

std::string exportSpeechWav(const std::string& path, const std::string& text) {
    const std::vector<float> samples = synth::renderSpeechDemo(text.c_str());
    if (samples.empty()) return "nothing to say: the text is empty";
    return music::writeWav(path, samples.data(), samples.size() / 2);
}

}  // namespace capture
