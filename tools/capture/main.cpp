// tarsk-capture: the show rendered offline, headless — single frames as PNG,
// a contact sheet of the whole show, a video with its soundtrack (whole, or in
// parts for many machines and joined after), the song or a spoken text as WAV.

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "content/SceneTable.h"
#include "music/WavExport.h"
#include "platform/ChildProcess.h"
#include "platform/OutputFile.h"
#include "tools/capture/BuildIdentity.h"
#include "tools/capture/ContactSheet.h"
#include "tools/capture/FrameRenderer.h"
#include "tools/capture/PngWriter.h"
#include "tools/capture/SoundCapture.h"
#include "tools/capture/VideoCapture.h"
#include "tools/capture/VideoJoin.h"
#include "tools/capture/VideoParts.h"

namespace {

// 1 is for a failure while working; 2 is for refused options, from usageError and rangeError, and
// for a contact sheet with too many frames.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kDefaultWidth = 1280;
constexpr int kDefaultHeight = 720;
constexpr int kSheetThumbWidth = 320;
constexpr int kSheetThumbHeight = 180;
constexpr int kSheetColumns = 5;
constexpr double kSheetStepSeconds = 6.0;
// Times and lengths are bounded before any becomes an integer count: the
// soundtrack of a video is a WAV up to --to, and a contact sheet holds at
// most this many frames.
constexpr double kMaxSeconds = music::kMaxWavSeconds;
constexpr double kMaxSheetFrames = 1000.0;
// The highest number --egl-device accepts.
constexpr int kMaxDeviceNumber = 1000;

// On --help this goes to stdout; after a usage error it goes to stderr, following the message.
const char kUsage[] =
    "usage: tarsk-capture --png FILE --time T [--size WxH]\n"
    "       tarsk-capture --contact-sheet FILE [--size WxH] [--every S]\n"
    "       tarsk-capture --video FILE [--size WxH] [--fps N] [--from S] [--to S] [--crf Q]\n"
    "                     [--codec h264|ffv1] [--part K/N] [--check]\n"
    "  --png FILE           the picture at show time T seconds (default size 1280x720)\n"
    "  --contact-sheet FILE a grid of frames across the whole show, every S seconds\n"
    "                       (default 6), each WxH (default 320x180), labelled with its time\n"
    "  --video FILE         the show as H.264 video (default 1280x720, 30 fps, the whole\n"
    "                       179 s, crf 23) through ffmpeg; frame i shows time from + i / fps.\n"
    "                       Show time 0 is music time 0 (the live show's start-up gap is\n"
    "                       taken as zero). Ctrl-C stops and leaves no file behind.\n"
    "  --codec ffv1         lossless FFV1 pictures and PCM sound in Matroska (FILE.mkv), so\n"
    "                       frames can be compared exactly; h264 (the default) for MP4 or .mkv\n"
    "  --part K/N           only the K-th (from 0) of N frame-exact pieces, pictures only,\n"
    "                       for capturing on many machines; join the pieces with --join.\n"
    "                       The pieces are cut so each takes about as long to draw\n"
    "  --check              check the options, the output's folder and ffmpeg, say which\n"
    "                       frames the capture would draw, and exit without drawing\n"
    "       tarsk-capture --join FILE PART...\n"
    "  --join FILE          parts made with --part (in any order) checked as one complete set\n"
    "                       and joined without a second encode, with the span's soundtrack\n"
    "       tarsk-capture --wav FILE [--seconds S] [--song IMAGE]\n"
    "       tarsk-capture --wav FILE [--from S] --to S\n"
    "  --wav FILE           the song as a 44100 Hz 16-bit stereo WAV, converted exactly as\n"
    "                       the live stream does; default its whole length plus a tail;\n"
    "                       with --to, the sound of show times from to to, as a video has it\n"
    "  --song IMAGE         a song image file instead of the built-in song\n"
    "       tarsk-capture --midi FILE.mid --wav FILE [--bank SONG] [--program-map M]\n"
    "  --midi FILE.mid      a Standard MIDI File played through the synth, MIDI channel n\n"
    "                       on synth channel n, every event at its own tick (as the plugin\n"
    "                       plays it at 44.1 kHz), until the sound dies away after its end\n"
    "                       (at most a minute)\n"
    "  --program-map M      FROM=TO,... : the file's program FROM plays the bank's TO\n"
    "  --bank SONG          the patches, globals and speech texts of this song (image or\n"
    "                       source text) instead of the built-in song's\n"
    "       tarsk-capture --say TEXT --wav FILE\n"
    "  --say TEXT           TEXT spoken by the speech voice (phonemes, e.g. \"!hEH_lOW_ \")\n"
    "  --egl-device D       the GL device that draws: auto (the first GPU the EGL device\n"
    "                       extensions offer, else Mesa's software renderer), a number,\n"
    "                       or list (the devices, by number; then exit)\n"
    "       tarsk-capture --version   the build (its source's commit), as parts record it\n"
    "Pictures render headless on the GL driver (Mesa llvmpipe works); no display needed.\n"
    "A WAV or PNG goes where named: a file is replaced whole (a link's target), a device\n"
    "or pipe (/dev/stdout) is written directly; an output naming an input is refused.\n";

// width and height of 0 mean not given, and the default depends on the mode. time -1 means --time
// is absent, since readSeconds only yields values >= 0. given holds every flag that took a value;
// --check and the join's part names never enter it.
struct Options {
    std::string png;
    std::string sheet;
    std::string join;
    std::vector<std::string> joinParts;
    std::set<std::string> given;
    std::string wav;
    std::string songFile;
    std::string midiFile;
    std::string bankFile;
    song::ProgramMap programs;
    bool programMapGiven = false;
    std::string say;
    bool sayGiven = false;
    bool check = false;
    int device = platform::kAutoDevice;
    bool listDevices = false;
    double seconds = 0.0;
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

// strtol also accepts leading spaces and a sign. An out-of-range text is clamped by strtol to
// LONG_MAX or LONG_MIN and then refused by the bounds. For example, "--fps 0" is refused, because
// --fps allows 1 to kMaxFps.
int readCount(const std::string& flag, const std::string& text, int low, int high) {
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != '\0' || value < low || value > high) {
        usageError(flag + " wants a whole number from " + std::to_string(low) + " to " +
                   std::to_string(high) + ", not \"" + text + "\"");
    }
    return static_cast<int>(value);
}

// A value out of range is one line, without the usage text.
[[noreturn]] void rangeError(const std::string& message) {
    std::fprintf(stderr, "tarsk-capture: %s\n", message.c_str());
    std::exit(kExitUsage);
}

double readSeconds(const std::string& flag, const std::string& text) {
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // Written as a negation so that "nan", which strtod accepts, is refused along with negative
    // values.
    if (end == text.c_str() || *end != '\0' || !(value >= 0.0)) {
        usageError(flag + " wants a number of seconds >= 0, not \"" + text + "\"");
    }
    // This also refuses "inf", because infinity is not <= kMaxSeconds.
    if (!(value <= kMaxSeconds)) {
        rangeError(flag + " wants at most " + std::to_string(static_cast<int>(kMaxSeconds)) +
                   " seconds (the longest WAV file), not \"" + text + "\"");
    }
    return value;
}

void readSize(const std::string& text, int& width, int& height) {
    int w = 0, h = 0;
    char rest = 0;
    // The trailing %c catches extra text: "640x360p" matches 3 items and is refused.
    if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &rest) != 2 || w <= 0 || h <= 0 || w > 16384 ||
        h > 16384) {
        usageError("--size wants WIDTHxHEIGHT, e.g. 640x360, not \"" + text + "\"");
    }
    width = w;
    height = h;
}

int videoWidth(const Options& o) {
    return o.width ? o.width : kDefaultWidth;
}
int videoHeight(const Options& o) {
    return o.height ? o.height : kDefaultHeight;
}

// The frames of the part the options ask for, in a video that ends at to;
// an impossible part ends the program with one line.
void partRange(const Options& o, double to, capture::FrameRange& range) {
    // Errors exit through rangeError with code 2 before anything is drawn.
    const int frames = capture::videoFrameCount(o.video.from, to, o.video.fps);
    if (std::string error =
            capture::videoPartFrames(o.video, frames, videoWidth(o), videoHeight(o), range);
        !error.empty()) {
        rangeError("--part: " + error);
    }
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        }
        if (arg == "--version") {
            std::printf("tarsk-capture %s\n", capture::buildIdentity());
            std::exit(0);
        }
        if (arg == "--check") {
            o.check = true;
            continue;
        }
        // A name that does not start with '-' is taken only after --join FILE has been read, so
        // the parts must follow it.
        if (arg.rfind("-", 0) != 0) {
            // Only a join takes names without an option: its parts.
            if (o.join.empty()) usageError("unexpected argument \"" + arg + "\"");
            o.joinParts.push_back(arg);
            continue;
        }
        // Every other option takes a value, so an unknown option at the very end reports a missing
        // value rather than an unknown option.
        if (i + 1 >= argc) usageError(arg + " needs a value");
        std::string value = argv[++i];
        // Recorded even for an unknown option, but usageError exits in that case anyway.
        o.given.insert(arg);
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
        else if (arg == "--wav")
            o.wav = value;
        else if (arg == "--seconds")
            o.seconds = readSeconds(arg, value);
        else if (arg == "--song")
            o.songFile = value;
        else if (arg == "--midi")
            o.midiFile = value;
        else if (arg == "--bank")
            o.bankFile = value;
        else if (arg == "--program-map") {
            std::string error;
            if (!song::parseProgramMap(value, o.programs, error)) usageError(error);
            o.programMapGiven = true;
        } else if (arg == "--say") {
            o.say = value;
            o.sayGiven = true;
        } else if (arg == "--fps")
            o.video.fps = readCount(arg, value, 1, capture::kMaxFps);
        else if (arg == "--from")
            o.video.from = readSeconds(arg, value);
        else if (arg == "--to")
            o.video.to = readSeconds(arg, value);
        else if (arg == "--crf")
            o.video.crf = readCount(arg, value, 0, 51);
        else if (arg == "--codec") {
            if (!capture::parseVideoCodec(value, o.video.codec)) {
                usageError("--codec wants h264 or ffv1, not \"" + value + "\"");
            }
        } else if (arg == "--part") {
            if (std::string error =
                    capture::parsePartArgument(value, o.video.partIndex, o.video.parts);
                !error.empty()) {
                rangeError(error);
            }
        } else if (arg == "--join")
            o.join = value;
        else if (arg == "--egl-device") {
            // "auto" leaves device at kAutoDevice.
            if (value == "list")
                o.listDevices = true;
            else if (value != "auto")
                o.device = readCount(arg, value, 0, kMaxDeviceNumber);
        } else
            usageError("unknown option " + arg);
    }
    // Listing devices skips every check below, so it needs no output file.
    if (o.listDevices) return o;
    // Exactly one output mode is allowed; each non-empty name counts as 1.
    const int modes = !o.png.empty() + !o.sheet.empty() + !o.video.file.empty() + !o.wav.empty() +
                      !o.join.empty();
    if (modes != 1) usageError("give one of --png, --contact-sheet, --video, --join or --wav");
    const bool spanGiven = o.given.count("--from") || o.given.count("--to");
    if ((o.given.count("--codec") || o.given.count("--part")) && o.video.file.empty()) {
        usageError("--codec and --part go with --video");
    }
    if (!o.join.empty()) {
        // --join must be the only flag with a value. --check is not in given, so it passes here
        // and is refused further down, because it needs --video.
        if (o.given.size() != 1)
            usageError("--join takes its settings from the parts: no other options");
        if (o.joinParts.empty()) usageError("--join FILE needs the parts to join after it");
    }
    if (!o.wav.empty() && spanGiven) {
        if (!o.given.count("--to")) usageError("--from goes with --to for --wav");
        if (o.sayGiven || !o.midiFile.empty() || !o.songFile.empty() ||
            o.given.count("--seconds")) {
            usageError(
                "--from and --to take the show's song: no --say, --midi, --song or --seconds");
        }
        // Only for a WAV span: --to must be given here, so a WAV with --to at or before --from is
        // refused.
        if (o.video.to <= o.video.from) usageError("--to must lie after --from");
    }
    if (spanGiven && o.wav.empty() && o.video.file.empty())
        usageError("--from and --to go with --video or --wav");
    if (o.check && o.video.file.empty()) usageError("--check goes with --video");
    if (o.given.count("--egl-device") && !o.wav.empty()) {
        usageError("--egl-device goes with --png, --contact-sheet or --video");
    }
    // A negative to is read later as the show's end. That end is known only when capture starts,
    // so this early refusal covers only an explicit --to.
    if (o.video.parts > 0 && o.video.to > o.video.from) {
        // With --to given the frames are known: refuse before a context opens.
        capture::FrameRange range;
        partRange(o, o.video.to, range);
    }
    if (!o.video.file.empty()) {
        if (std::string error = capture::checkVideoContainer(o.video.file, o.video.codec);
            !error.empty()) {
            usageError(error);
        }
    }
    if (o.sayGiven && o.wav.empty()) usageError("--say needs --wav FILE");
    if (o.sayGiven && (!o.songFile.empty() || o.seconds > 0)) {
        usageError("--say takes no --song or --seconds");
    }
    if (!o.midiFile.empty() && (o.wav.empty() || o.sayGiven || !o.songFile.empty())) {
        usageError("--midi needs --wav FILE and takes no --song or --say");
    }
    if (!o.bankFile.empty() && o.midiFile.empty()) usageError("--bank goes with --midi");
    if (o.programMapGiven && o.midiFile.empty()) usageError("--program-map goes with --midi");
    // to >= 0 means --to was given; without it, the span runs to the show's end.
    if (!o.video.file.empty() && o.video.to >= 0 && o.video.to <= o.video.from) {
        usageError("--to must lie after --from");
    }
    if (!o.png.empty() && o.time < 0) usageError("--png needs --time T");
    // A step of 0 is refused here because captureSheet divides the show's length by it.
    if (!o.sheet.empty() && !(o.every > 0.0)) usageError("--every must be more than 0");
    return o;
}

// One decimal place, e.g. 6.0s. Used both for progress lines and for the contact sheet's labels.
std::string formatSeconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.1fs", seconds);
    return text;
}

int listDevices() {
    std::vector<std::string> devices;
    // When no devices can be listed, the reason goes to stdout and the exit code is still 0.
    if (std::string reason = platform::listHeadlessDevices(devices); !reason.empty()) {
        std::printf("%s\n", reason.c_str());
        return 0;
    }
    for (size_t i = 0; i < devices.size(); ++i) std::printf("%zu: %s\n", i, devices[i].c_str());
    return 0;
}

int capturePng(const Options& o) {
    capture::FrameRenderer renderer(videoWidth(o), videoHeight(o), o.device);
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
    capture::FrameRenderer renderer(w, h, o.device);
    if (std::string error = renderer.open(); !error.empty()) {
        std::fprintf(stderr, "tarsk-capture: %s\n", error.c_str());
        return kExitFailure;
    }
    std::vector<capture::SheetFrame> frames;
    const double total = renderer.showSeconds();
    // Keeps count at or below kMaxSheetFrames and refuses an infinite quotient. The message names
    // the smallest step that fits.
    if (!(total / o.every < kMaxSheetFrames)) {
        std::fprintf(stderr,
                     "tarsk-capture: --every %g gives more than %d frames; take at least %g\n",
                     o.every, static_cast<int>(kMaxSheetFrames), total / kMaxSheetFrames);
        return kExitUsage;
    }
    // Frames run from 0 to the last multiple of every that does not pass the show's end. For
    // example, 179 s every 6 s gives 30 frames, at 0, 6, ..., 174.
    const int count = static_cast<int>(total / o.every) + 1;
    for (int i = 0; i < count; ++i) {
        const double t = i * o.every;
        // The leading \r rewrites the same stderr line; the newline after the loop ends it.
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

int fail(const std::string& error) {
    std::fprintf(stderr, "tarsk-capture: %s\n", error.c_str());
    return kExitFailure;
}

int captureWav(const Options& o) {
    // Refused before anything is written, since replacing the output would destroy an input it
    // names.
    for (const std::string* input : {&o.midiFile, &o.songFile, &o.bankFile}) {
        if (!input->empty() && platform::sameFile(*input, o.wav)) {
            return fail("the output '" + o.wav + "' is the input '" + *input +
                        "'; name another file");
        }
    }
    // The branches are tried in a fixed order: a span (--to) first, then spoken text, then MIDI,
    // then the song (built-in or from --song). parse already refuses the combinations that would
    // make this order matter.
    if (o.given.count("--to")) {
        if (std::string error = capture::exportSongRangeWav(o.wav, o.video.from, o.video.to);
            !error.empty()) {
            return fail(error);
        }
    } else if (o.sayGiven) {
        if (std::string error = capture::exportSpeechWav(o.wav, o.say); !error.empty()) {
            return fail(error);
        }
    } else if (!o.midiFile.empty()) {
        std::vector<uint8_t> song;
        if (std::string error = capture::loadMidiSong(o.midiFile, o.bankFile, song, o.programs);
            !error.empty()) {
            return fail(error);
        }
        if (std::string error = capture::exportSongWav(o.wav, o.seconds, song, true);
            !error.empty()) {
            return fail(error);
        }
    } else {
        std::vector<uint8_t> song;
        if (!o.songFile.empty()) {
            if (std::string error = capture::loadSongFile(o.songFile, song); !error.empty()) {
                return fail(error);
            }
        }
        if (std::string error = capture::exportSongWav(o.wav, o.seconds, song); !error.empty()) {
            return fail(error);
        }
    }
    std::fprintf(stderr, "tarsk-capture: wrote %s\n", o.wav.c_str());
    return 0;
}

// What a capture would need before its first frame, without drawing one:
// the options (already parsed), its frames, ffmpeg, and an output folder that
// takes a file.
int checkVideo(const Options& o) {
    // Without --to, the span ends at the show's end. It is taken here from content rather than
    // from a renderer, because --check opens no GL context.
    const double to = o.video.to < 0 ? content::showSeconds() : o.video.to;
    const int frames = capture::videoFrameCount(o.video.from, to, o.video.fps);
    if (frames <= 0) return fail("nothing to capture: --from lies at or after the show's end");
    capture::FrameRange range{0, frames};
    if (o.video.parts > 0) partRange(o, to, range);
    if (!platform::programOnPath("ffmpeg")) {
        return fail(
            "ffmpeg not found on the PATH; --video needs it (Debian: apt-get install ffmpeg)");
    }
    if (std::string error = capture::checkOutputFolder(o.video.file); !error.empty()) {
        return fail(error);
    }
    if (o.video.parts > 0) {
        // The last frame printed is inclusive. For example, range {2,3} prints frames 2 to 4.
        std::printf("tarsk-capture: part %d/%d: frames %d to %d of %d\n", o.video.partIndex,
                    o.video.parts, range.first, range.first + range.count - 1, frames);
    } else {
        std::printf("tarsk-capture: %d frames\n", frames);
    }
    return 0;
}

// Options is taken by value because audioWav is set here for a whole video.
int captureVideo(Options o) {
    capture::FrameRenderer renderer(videoWidth(o), videoHeight(o), o.device);
    if (std::string error = renderer.open(); !error.empty()) return fail(error);
    std::fprintf(stderr, "tarsk-capture: drawn by %s\n", renderer.rendererName().c_str());
    const double to = o.video.to < 0 ? renderer.showSeconds() : o.video.to;
    if (o.video.parts > 0) {
        // Refused before any frame is drawn; the part's sound comes with the join.
        capture::FrameRange range;
        // An impossible part exits here with code 2. A part gets no audioWav, so the sound export
        // below is skipped.
        partRange(o, to, range);
    } else {
        // The soundtrack of exactly the span: show time and music time are one.
        o.video.audioWav = o.video.file + ".sound.wav";
    }
    // From here Ctrl-C only asks the capture to stop, so it can clean up.
    platform::catchInterrupts();
    if (!o.video.audioWav.empty()) {
        if (std::string error = capture::exportSongRangeWav(o.video.audioWav, o.video.from, to);
            !error.empty()) {
            return fail(error);
        }
    }
    std::string error = capture::captureVideo(renderer, o.video);
    // The sound file is removed whether the capture succeeded or failed.
    if (!o.video.audioWav.empty()) std::remove(o.video.audioWav.c_str());
    if (!error.empty()) return fail(error);
    std::fprintf(stderr, "tarsk-capture: wrote %s\n", o.video.file.c_str());
    return 0;
}

int joinVideo(const Options& o) {
    // From the start: the probe's scratch file must not outlive a Ctrl-C either.
    platform::catchInterrupts();
    for (const std::string& part : o.joinParts) {
        // The join would replace a part it is still reading.
        if (platform::sameFile(part, o.join)) {
            return fail("the output '" + o.join + "' is the part '" + part +
                        "'; name another file");
        }
    }
    if (std::string error = capture::checkOutputFolder(o.join); !error.empty()) return fail(error);
    capture::JoinPlan plan;
    if (std::string error = capture::probeJoin(o.joinParts, o.join + ".probe", plan);
        !error.empty()) {
        return fail(error);
    }
    capture::VideoCodec codec = capture::VideoCodec::h264;
    // The result is ignored; a codec name that parseVideoCodec does not accept leaves codec at
    // h264 for the container check.
    capture::parseVideoCodec(plan.whole.codec, codec);
    if (std::string error = capture::checkVideoContainer(o.join, codec); !error.empty()) {
        return fail(error);
    }
    if (platform::interrupted()) return fail("interrupted; no video written");
    // The sound of the frames' own span, rendered once for the whole video.
    const double to = plan.whole.from + static_cast<double>(plan.whole.frames) / plan.whole.fps;
    const std::string wav = o.join + ".sound.wav";
    if (std::string error = capture::exportSongRangeWav(wav, plan.whole.from, to); !error.empty()) {
        return fail(error);
    }
    // Checked again after the sound export, which may have taken a while. The WAV below is removed
    // on every path once it has been written.
    std::string error = platform::interrupted() ? "interrupted; no video written"
                                                : capture::writeJoin(plan, wav, o.join);
    std::remove(wav.c_str());
    if (!error.empty()) return fail(error);
    std::fprintf(stderr, "tarsk-capture: joined %zu parts, %d frames, into %s\n", plan.paths.size(),
                 plan.whole.frames, o.join.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options = parse(argc, argv);
    // Dispatch order matters: --check comes before --video because it is given together with it.
    // The contact sheet is the fallback, reached only when it was the one mode parse allowed.
    if (!options.png.empty()) return capturePng(options);
    if (options.listDevices) return listDevices();
    if (options.check) return checkVideo(options);
    if (!options.video.file.empty()) return captureVideo(options);
    if (!options.join.empty()) return joinVideo(options);
    if (!options.wav.empty()) return captureWav(options);
    return captureSheet(options);
}
