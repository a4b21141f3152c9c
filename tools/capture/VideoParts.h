#pragma once
// A video cut into frame-exact parts that separate processes (or machines)
// capture on their own, and the checks that let a join trust them: every
// frame is a pure function of its show time, so parts only need to agree on
// the settings and cover the frames once.

#include <cstdint>
#include <string>
#include <vector>

namespace capture {

// Frames first .. first + count - 1 of the whole video.
struct FrameRange {
    int first = 0;
    int count = 0;
};

// What a part records in its container, so a join can check it.
struct PartInfo {
    int index = 0;  // k, counted from 0
    int parts = 0;  // n
    int firstFrame = 0;
    int frames = 0;
    int fps = 0;
    int width = 0;
    int height = 0;
    double from = 0.0;
    double to = 0.0;
    std::string codec;
    int crf = 0;
    std::string build;     // the capture tool's build identity; "" in parts of older builds
    std::string renderer;  // which GL driver and device drew it (not compared); may be ""
};

// The container tag that holds a part's PartInfo.
inline constexpr const char* kPartTag = "tarsk_part";

// The most parts one video is cut into: far beyond any cluster's nodes.
inline constexpr int kMaxParts = 100000;
inline constexpr int kMaxFps = 240;
// Far beyond the longest soundtrack; keeps every frame count inside an int.
inline constexpr double kMaxPartSeconds = 1e6;

// "K/N" with 0 <= K < N <= kMaxParts. "" or a one-line error.
std::string parsePartArgument(const std::string& text, int& index, int& parts);

// Part index of parts over totalFrames: frames floor(k F / n) up to
// floor((k + 1) F / n) - 1, so sizes differ by one at most. "" or the error
// (more parts than frames, or an index out of range).
std::string partFrames(int totalFrames, int index, int parts, FrameRange& range);

// Part index of parts over frames of the given predicted costs: part k ends
// where the running cost comes nearest to (k + 1) / n of the whole, so every
// part takes about as long; each holds one frame at least. "" or the error,
// as partFrames.
std::string costPartFrames(const std::vector<double>& frameCosts, int index, int parts,
                           FrameRange& range);

// PartInfo as the tag's text and back; parse gives false on anything else.
std::string formatPartInfo(const PartInfo& info);
bool parsePartInfo(const std::string& text, PartInfo& info);

// One part file as the join found it.
struct ProbedPart {
    std::string path;
    bool found = false;     // a file of that name is there
    bool folder = false;    // the name is a folder's
    bool cutShort = false;  // a container that ends before its own structure does
    bool readable = false;  // the container opened and had a video stream
    bool tagged = false;    // it carried a PartInfo
    PartInfo info;
    int framesInFile = 0;
};

// The parts in order, ready to join, with the whole video's settings.
struct JoinPlan {
    std::vector<std::string> paths;  // part 0 first
    PartInfo whole;                  // index 0, firstFrame 0, frames: all of them
};

// Checks that parts are one complete, gap-free, non-overlapping set with the
// same settings, each holding all of its frames. Parts may hold different
// numbers of frames: each follows on from the one before. "" or a one-line error that
// names the part at fault.
std::string planJoin(const std::vector<ProbedPart>& parts, JoinPlan& plan);

}  // namespace capture
