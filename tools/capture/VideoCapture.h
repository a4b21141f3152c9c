#pragma once
// The show captured to a video file: frames drawn headless at exact show
// times, piped raw to ffmpeg (H.264, yuv420p), muxed with a WAV of the
// soundtrack for the same span.

#include <string>

#include "tools/capture/FrameRenderer.h"

namespace capture {

struct VideoOptions {
    std::string file;
    int fps = 30;
    double from = 0.0;
    double to = -1.0;  // the end of the show when negative
    int crf = 23;
    std::string audioWav;      // muxed in when not empty
    double audioOffset = 0.0;  // seconds of the WAV to skip
};

// Frame i shows time from + i / fps; frames cover [from, to). Writes to a
// temporary name and renames at the end, so an interrupted or failed capture
// leaves nothing under the final name. "" or the error.
std::string captureVideo(FrameRenderer& renderer, const VideoOptions& options);

// How many frames a span takes at fps.
int videoFrameCount(double from, double to, int fps);

}  // namespace capture
