#include "tools/capture/VideoCapture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/ChildProcess.h"

namespace capture {
namespace {

constexpr double kProgressSeconds = 0.5;

std::string formatDuration(double seconds) {
    const int total = static_cast<int>(std::lround(seconds));
    char text[32];
    std::snprintf(text, sizeof(text), "%dm%02ds", total / 60, total % 60);
    return text;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<std::string> encoderArguments(const FrameRenderer& renderer,
                                          const VideoOptions& options, const std::string& output) {
    std::vector<std::string> args = {
        "ffmpeg",     "-hide_banner",
        "-loglevel",  "error",
        "-nostdin",   "-y",
        "-f",         "rawvideo",
        "-pix_fmt",   "rgb24",
        "-s",         std::to_string(renderer.width()) + "x" + std::to_string(renderer.height()),
        "-framerate", std::to_string(options.fps),
        "-i",         "pipe:0"};
    if (!options.audioWav.empty()) {
        args.insert(args.end(), {"-ss", std::to_string(options.audioOffset), "-i", options.audioWav,
                                 "-c:a", "aac", "-b:a", "192k", "-shortest"});
    }
    args.insert(args.end(),
                {"-c:v", "libx264", "-preset", "veryfast", "-crf", std::to_string(options.crf),
                 "-pix_fmt", "yuv420p", "-r", std::to_string(options.fps)});
    // The temporary name hides the container from ffmpeg: say it.
    args.insert(args.end(), {"-f", endsWith(options.file, ".mkv") ? "matroska" : "mp4", output});
    return args;
}

}  // namespace

int videoFrameCount(double from, double to, int fps) {
    return static_cast<int>(std::lround((to - from) * fps));
}

std::string captureVideo(FrameRenderer& renderer, const VideoOptions& options) {
    if (!platform::programOnPath("ffmpeg")) {
        return "ffmpeg not found on the PATH; --video needs it (Debian: apt-get install ffmpeg)";
    }
    const double to = options.to < 0 ? renderer.showSeconds() : options.to;
    const int frames = videoFrameCount(options.from, to, options.fps);
    if (frames <= 0) return "nothing to capture: --to must lie after --from";

    const std::string partial = options.file + ".part";
    platform::ChildProcess encoder;
    if (std::string error = encoder.start(encoderArguments(renderer, options, partial), false);
        !error.empty()) {
        return error;
    }
    platform::catchInterrupts();
    const auto started = std::chrono::steady_clock::now();
    double nextReport = 0.0;
    for (int i = 0; i < frames; ++i) {
        if (platform::interrupted()) {
            encoder.kill();
            std::remove(partial.c_str());
            std::fprintf(stderr, "\n");
            return "interrupted; no video written";
        }
        const std::vector<uint8_t> rgb =
            renderer.renderAt(options.from + static_cast<double>(i) / options.fps);
        if (!encoder.write(rgb.data(), rgb.size())) {
            encoder.kill();
            std::remove(partial.c_str());
            return "ffmpeg stopped taking frames (see its message above)";
        }
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (elapsed < nextReport && i + 1 < frames) continue;
        nextReport = elapsed + kProgressSeconds;
        const double rate = (i + 1) / std::max(elapsed, 1e-6);
        std::fprintf(stderr, "\rtarsk-capture: frame %d of %d, %.1f fps, %s left   ", i + 1, frames,
                     rate, formatDuration((frames - i - 1) / rate).c_str());
    }
    std::fprintf(stderr, "\n");
    if (encoder.finish() != 0) {
        std::remove(partial.c_str());
        return "ffmpeg failed to encode the video";
    }
    if (std::rename(partial.c_str(), options.file.c_str()) != 0) {
        std::remove(partial.c_str());
        return "cannot write " + options.file;
    }
    return "";
}

}  // namespace capture
