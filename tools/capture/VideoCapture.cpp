/*
 * Captures a span of the show to a video through an ffmpeg child process. captureVideo works out
 * the frame count and, for a part, the frame range cut by predicted cost together with the tag
 * that describes it. It then starts ffmpeg with arguments built from the options and writes each
 * rendered RGB frame to ffmpeg's standard input. Output goes to a ".part" name, which is renamed
 * to the final name only after ffmpeg exits with 0; an interrupt, a refused write or a failed
 * encode removes it. The other helpers parse and check codec, container and output folder, and the
 * join reuses the codec and container ones.
 */
#include "tools/capture/VideoCapture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/ChildProcess.h"
#include "tools/capture/BuildIdentity.h"
#include "tools/capture/FrameCost.h"

namespace capture {
namespace {

// Progress is reported at most every half second of wall time, plus once after the last frame.
constexpr double kProgressSeconds = 0.5;

// Whole minutes and seconds after rounding, so 125.6 gives "2m06s".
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

std::vector<std::string> videoCodecArguments(const VideoOptions& options) {
    if (options.codec == VideoCodec::ffv1) {
        // Every frame a keyframe, RGB kept as it is: lossless, and cut anywhere.
        return {"-c:v", "ffv1", "-level", "3", "-g", "1", "-pix_fmt", "bgr0"};
    }
    // H.264 at the given CRF with 4:2:0 chroma; unlike the FFV1 branch, this is lossy.
    return {"-c:v",     "libx264", "-preset", "veryfast", "-crf", std::to_string(options.crf),
            "-pix_fmt", "yuv420p"};
}

std::vector<std::string> encoderArguments(const FrameRenderer& renderer,
                                          const VideoOptions& options, const PartInfo* part,
                                          const std::string& output) {
    // Raw RGB frames of the renderer's size arrive on standard input at fps, each a block of width
    // x height x 3 bytes.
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
        args.insert(args.end(), {"-i", options.audioWav});
        const std::vector<std::string> audio = audioCodecArguments(options.codec);
        args.insert(args.end(), audio.begin(), audio.end());
        // -shortest ends the output with the shorter of the pictures and the sound.
        args.push_back("-shortest");
    }
    const std::vector<std::string> video = videoCodecArguments(options);
    args.insert(args.end(), video.begin(), video.end());
    // The output rate is set to the same fps as the input.
    args.insert(args.end(), {"-r", std::to_string(options.fps)});
    const std::string format = containerFormat(options.file);
    // Only parts get the tag: the PartInfo text under kPartTag, which the join reads back through
    // ffprobe.
    if (part != nullptr) {
        args.insert(args.end(), {"-metadata", std::string(kPartTag) + "=" + formatPartInfo(*part)});
        // MP4 keeps tags of its own choosing unless told otherwise.
        if (format == "mp4") args.insert(args.end(), {"-movflags", "+use_metadata_tags"});
    }
    // The temporary name hides the container from ffmpeg: say it.
    args.insert(args.end(), {"-f", format, output});
    return args;
}

}  // namespace

// Rounded rather than truncated, so a whole number of frames survives float error: 0 to 10 s at 30
// fps gives 300.
int videoFrameCount(double from, double to, int fps) {
    return static_cast<int>(std::lround((to - from) * fps));
}

bool parseVideoCodec(const std::string& name, VideoCodec& codec) {
    if (name == "h264") {
        codec = VideoCodec::h264;
    } else if (name == "ffv1") {
        codec = VideoCodec::ffv1;
    } else {
        return false;
    }
    return true;
}

const char* videoCodecName(VideoCodec codec) {
    return codec == VideoCodec::ffv1 ? "ffv1" : "h264";
}

// Only a ".mkv" ending, compared case by case, picks Matroska; every other name gets MP4.
std::string containerFormat(const std::string& file) {
    return endsWith(file, ".mkv") ? "matroska" : "mp4";
}

std::string checkVideoContainer(const std::string& file, VideoCodec codec) {
    if (codec == VideoCodec::ffv1 && containerFormat(file) != "matroska") {
        return "--codec ffv1 writes Matroska (MP4 cannot hold FFV1): name the file .mkv, not " +
               file;
    }
    return "";
}

std::vector<std::string> audioCodecArguments(VideoCodec codec) {
    if (codec == VideoCodec::ffv1) return {"-c:a", "pcm_s16le"};
    return {"-c:a", "aac", "-b:a", "192k"};
}

std::string checkOutputFolder(const std::string& file) {
    namespace fs = std::filesystem;
    // The error_code overloads make a failing filesystem query read as false instead of throwing.
    std::error_code error;
    if (fs::is_directory(file, error)) return file + " is a folder; name a file in it";
    fs::path folder = fs::path(file).parent_path();
    if (folder.empty()) folder = ".";
    if (!fs::exists(folder, error)) return "no folder " + folder.string() + " for " + file;
    if (!fs::is_directory(folder, error)) return folder.string() + " is not a folder";
    // The scratch file beside the target is created and removed to prove the folder takes new
    // files.
    const std::string scratch = file + ".check";
    if (!std::ofstream(scratch, std::ios::binary | std::ios::trunc)) {
        return "cannot write in " + folder.string();
    }
    std::remove(scratch.c_str());
    return "";
}

std::string videoPartFrames(const VideoOptions& options, int total, int width, int height,
                            FrameRange& range) {
    // The cut needs a cost for every frame: refuse impossible counts first.
    if (std::string error = partFrames(total, options.partIndex, options.parts, range);
        !error.empty()) {
        return error;
    }
    // Runs only after partFrames has accepted the index and count. Each frame's predicted cost
    // then goes to costPartFrames, which gives the final range.
    return costPartFrames(predictedFrameCosts(options.from, options.fps, total, width, height),
                          options.partIndex, options.parts, range);
}

std::string captureVideo(FrameRenderer& renderer, const VideoOptions& options) {
    if (!platform::programOnPath("ffmpeg")) {
        return "ffmpeg not found on the PATH; --video needs it (Debian: apt-get install ffmpeg)";
    }
    // A negative --to means the end of the show.
    const double to = options.to < 0 ? renderer.showSeconds() : options.to;
    const int total = videoFrameCount(options.from, to, options.fps);
    // A span shorter than half a frame rounds to 0 frames and is refused here, as is a --to before
    // --from.
    if (total <= 0) return "nothing to capture: --to must lie after --from";
    // Without parts, the range is every frame of the span.
    FrameRange range{0, total};
    PartInfo part;
    if (options.parts > 0) {
        if (std::string error =
                videoPartFrames(options, total, renderer.width(), renderer.height(), range);
            !error.empty()) {
            return "--part " + std::to_string(options.partIndex) + "/" +
                   std::to_string(options.parts) + ": " + error;
        }
        // The tag records where the part sits in the whole video and how it was made: position,
        // size, rate, span, codec settings, build and GL renderer.
        part = {options.partIndex,
                options.parts,
                range.first,
                range.count,
                options.fps,
                renderer.width(),
                renderer.height(),
                options.from,
                to,
                videoCodecName(options.codec),
                options.crf,
                buildIdentity(),
                renderer.rendererName()};
    }

    // ffmpeg writes to file plus ".part". The explicit -f keeps that ending from choosing the
    // container.
    const std::string partial = options.file + ".part";
    platform::ChildProcess encoder;
    if (std::string error = encoder.start(
            encoderArguments(renderer, options, options.parts > 0 ? &part : nullptr, partial),
            false);
        !error.empty()) {
        return error;
    }
    // Interrupts are caught from here on, so the loop can remove the partial file before
    // returning.
    platform::catchInterrupts();
    const auto started = std::chrono::steady_clock::now();
    double nextReport = 0.0;
    const int frames = range.count;
    for (int i = 0; i < frames; ++i) {
        if (platform::interrupted()) {
            encoder.kill();
            std::remove(partial.c_str());
            std::fprintf(stderr, "\n");
            return "interrupted; no video written";
        }
        // The same time as frame first + i of the whole video, to the bit.
        const std::vector<uint8_t> rgb =
            renderer.renderAt(options.from + static_cast<double>(range.first + i) / options.fps);
        // A failed write means ffmpeg stopped reading; it is killed and its partial output
        // removed.
        if (!encoder.write(rgb.data(), rgb.size())) {
            encoder.kill();
            std::remove(partial.c_str());
            return "ffmpeg stopped taking frames (see its message above)";
        }
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        // Skips the report until the next half-second mark, except after the last frame, so the
        // line ends at the total.
        if (elapsed < nextReport && i + 1 < frames) continue;
        nextReport = elapsed + kProgressSeconds;
        // Rate is frames done per wall second, and time left is frames left over that rate: 300
        // frames in 20 s is 15 fps, and 600 more frames then take 0m40s.
        const double rate = (i + 1) / std::max(elapsed, 1e-6);
        std::fprintf(stderr, "\rtarsk-capture: frame %d of %d, %.1f fps, %s left   ", i + 1, frames,
                     rate, formatDuration((frames - i - 1) / rate).c_str());
    }
    std::fprintf(stderr, "\n");
    // A nonzero exit status from ffmpeg discards the partial file.
    if (encoder.finish() != 0) {
        std::remove(partial.c_str());
        return "ffmpeg failed to encode the video";
    }
    // Renaming last means the final name only ever holds a finished encode.
    if (std::rename(partial.c_str(), options.file.c_str()) != 0) {
        std::remove(partial.c_str());
        return "cannot write " + options.file;
    }
    return "";
}

}  // namespace capture
