#pragma once
// The show captured to a video file: frames drawn headless at exact show
// times, piped raw to ffmpeg (H.264 in yuv420p, or lossless FFV1), muxed with
// a WAV of the soundtrack for the same span. A part holds only its own frames
// of a longer video, without sound, and says which in its container.

#include <string>
#include <vector>

#include "tools/capture/FrameRenderer.h"
#include "tools/capture/VideoParts.h"

namespace capture {

enum class VideoCodec { h264, ffv1 };

struct VideoOptions {
    std::string file;
    int fps = 30;
    double from = 0.0;
    double to = -1.0;  // the end of the show when negative
    int crf = 23;
    VideoCodec codec = VideoCodec::h264;
    std::string audioWav;  // the span's sound, muxed in when not empty
    // A part: index of parts, or parts 0 for the whole video.
    int partIndex = 0;
    int parts = 0;
};

// Frame i shows time from + i / fps; frames cover [from, to). Writes to a
// temporary name and renames at the end, so an interrupted or failed capture
// leaves nothing under the final name. "" or the error.
std::string captureVideo(FrameRenderer& renderer, const VideoOptions& options);

// The frames of part options.partIndex of options.parts in a video of total
// frames at width x height, cut so the parts' predicted costs are equal.
// "" or the one-line error.
std::string videoPartFrames(const VideoOptions& options, int total, int width, int height,
                            FrameRange& range);

// How many frames a span takes at fps.
int videoFrameCount(double from, double to, int fps);

// "h264" or "ffv1" as the codec; false for anything else.
bool parseVideoCodec(const std::string& name, VideoCodec& codec);
const char* videoCodecName(VideoCodec codec);

// "" when the file's container (by its name: .mkv Matroska, else MP4) can
// hold the codec, else the one-line reason.
std::string checkVideoContainer(const std::string& file, VideoCodec codec);

// "" when file can be written: not a folder, in a folder that exists and
// takes a new file (tried with a scratch file beside it); else the one-line
// reason, naming the folder.
std::string checkOutputFolder(const std::string& file);

// ffmpeg's name of the container the file's name implies.
std::string containerFormat(const std::string& file);

// ffmpeg's arguments for the sound that goes with the codec: AAC beside
// H.264, 16-bit PCM beside FFV1 so the sound stays exact too.
std::vector<std::string> audioCodecArguments(VideoCodec codec);

}  // namespace capture
