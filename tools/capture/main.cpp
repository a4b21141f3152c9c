// tarsk-capture: the show rendered offline, headless — single frames as PNG,
// a contact sheet of the whole show, a video with its soundtrack.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/capture/ContactSheet.h"
#include "tools/capture/FrameRenderer.h"
#include "tools/capture/PngWriter.h"
#include "tools/capture/VideoCapture.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 720;
constexpr int kSheetThumbWidth = 320;
constexpr int kSheetThumbHeight = 180;
constexpr int kSheetColumns = 5;
constexpr double kSheetStepSeconds = 6.0;

const char kUsage[] =
    "usage: tarsk-capture --png FILE --time T [--size WxH]\n"
    "       tarsk-capture --contact-sheet FILE [--size WxH] [--every S]\n"
    "       tarsk-capture --video FILE [--size WxH] [--fps N] [--from S] [--to S] [--crf Q]\n"
    "  --png FILE           the picture at show time T seconds (default size 1280x720)\n"
    "  --contact-sheet FILE a grid of frames across the whole show, every S seconds\n"
    "                       (default 6), each WxH (default 320x180), labelled with its time\n"
    "  --video FILE         the show as H.264 video (default 1280x720, 30 fps, the whole\n"
    "                       179 s, crf 23) through ffmpeg; frame i shows time from + i / fps.\n"
    "                       Show time 0 is music time 0 (the live show's start-up gap is\n"
    "                       taken as zero). Ctrl-C stops and leaves no file behind.\n"
    "Renders headless on the GL driver (Mesa llvmpipe works); needs no display.\n";

struct Options {
    std::string png;
    std::string sheet;
    capture::VideoOptions video;
    double time = -1.0;
    double every = kSheetStepSeconds;
    int width = 0;
    int height = 0;
};

[[noreturn]] void usageError(const std::string& message) {
    std::fprintf(stderr, "tarsk-capture: %s\n%s", message.c_str(), kUsage);
    std::exit(kExitUsage);
}

int readCount(const std::string& flag, const std::string& text, int low, int high) {
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || value < low || value > high) {
        usageError(flag + " wants a whole number from " + std::to_string(low) + " to " +
                   std::to_string(high) + ", not \"" + text + "\"");
    }
    return static_cast<int>(value);
}

double readSeconds(const std::string& flag, const std::string& text) {
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || *end != '\0' || !(value >= 0.0)) {
        usageError(flag + " wants a number of seconds >= 0, not \"" + text + "\"");
    }
    return value;
}

void readSize(const std::string& text, int& width, int& height) {
    int w = 0, h = 0;
    char rest = 0;
    if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &rest) != 2 || w <= 0 || h <= 0 || w > 16384 ||
        h > 16384) {
        usageError("--size wants WIDTHxHEIGHT, e.g. 640x360, not \"" + text + "\"");
    }
    width = w;
    height = h;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (i + 1 >= argc) usageError(arg + " needs a value");
        std::string value = argv[++i];
        if (arg == "--png")
            o.png = value;
        else if (arg == "--contact-sheet")
            o.sheet = value;
        else if (arg == "--time")
            o.time = readSeconds(arg, value);
        else if (arg == "--every")
            o.every = readSeconds(arg, value);
        else if (arg == "--size")
            readSize(value, o.width, o.height);
        else if (arg == "--video")
            o.video.file = value;
        else if (arg == "--fps")
            o.video.fps = readCount(arg, value, 1, 240);
        else if (arg == "--from")
            o.video.from = readSeconds(arg, value);
        else if (arg == "--to")
            o.video.to = readSeconds(arg, value);
        else if (arg == "--crf")
            o.video.crf = readCount(arg, value, 0, 51);
        else
            usageError("unknown option " + arg);
    }
    const int modes = !o.png.empty() + !o.sheet.empty() + !o.video.file.empty();
    if (modes != 1) usageError("give one of --png, --contact-sheet or --video");
    if (!o.video.file.empty() && o.video.to >= 0 && o.video.to <= o.video.from) {
        usageError("--to must lie after --from");
    }
    if (!o.png.empty() && o.time < 0) usageError("--png needs --time T");
    if (!o.sheet.empty() && !(o.every > 0.0)) usageError("--every must be more than 0");
    return o;
}

std::string formatSeconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.1fs", seconds);
    return text;
}

int capturePng(const Options& o) {
    capture::FrameRenderer renderer(o.width ? o.width : kDefaultWidth,
                                    o.height ? o.height : kDefaultHeight);
    if (std::string error = renderer.open(); !error.empty()) {
        std::fprintf(stderr, "tarsk-capture: %s\n", error.c_str());
        return kExitFailure;
    }
    std::vector<uint8_t> rgb = renderer.renderAt(o.time);
    if (std::string error = capture::writePng(o.png, renderer.width(), renderer.height(), rgb);
        !error.empty()) {
        std::fprintf(stderr, "tarsk-capture: %s\n", error.c_str());
        return kExitFailure;
    }
    return 0;
}

int captureSheet(const Options& o) {
    const int w = o.width ? o.width : kSheetThumbWidth;
    const int h = o.height ? o.height : kSheetThumbHeight;
    capture::FrameRenderer renderer(w, h);
    if (std::string error = renderer.open(); !error.empty()) {
        std::fprintf(stderr, "tarsk-capture: %s\n", error.c_str());
        return kExitFailure;
    }
    std::vector<capture::SheetFrame> frames;
    const double total = renderer.showSeconds();
    const int count = static_cast<int>(total / o.every) + 1;
    for (int i = 0; i < count; ++i) {
        const double t = i * o.every;
        std::fprintf(stderr, "\rtarsk-capture: frame %d of %d (%s)   ", i + 1, count,
                     formatSeconds(t).c_str());
        frames.push_back({renderer.renderAt(t), formatSeconds(t)});
    }
    std::fprintf(stderr, "\n");
    int sheetW = 0, sheetH = 0;
    std::vector<uint8_t> sheet =
        capture::composeContactSheet(frames, w, h, kSheetColumns, sheetW, sheetH);
    if (std::string error = capture::writePng(o.sheet, sheetW, sheetH, sheet); !error.empty()) {
        std::fprintf(stderr, "tarsk-capture: %s\n", error.c_str());
        return kExitFailure;
    }
    return 0;
}

int captureVideo(const Options& o) {
    capture::FrameRenderer renderer(o.width ? o.width : kDefaultWidth,
                                    o.height ? o.height : kDefaultHeight);
    if (std::string error = renderer.open(); !error.empty()) {
        std::fprintf(stderr, "tarsk-capture: %s\n", error.c_str());
        return kExitFailure;
    }
    if (std::string error = capture::captureVideo(renderer, o.video); !error.empty()) {
        std::fprintf(stderr, "tarsk-capture: %s\n", error.c_str());
        return kExitFailure;
    }
    std::fprintf(stderr, "tarsk-capture: wrote %s\n", o.video.file.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options = parse(argc, argv);
    if (!options.png.empty()) return capturePng(options);
    if (!options.video.file.empty()) return captureVideo(options);
    return captureSheet(options);
}
