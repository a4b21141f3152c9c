/*
 * Parses the studio's command line: options that take a value, up to three positional numbers for
 * the size and the full-screen flag, and a start time. A start time can be seconds, mm:ss or
 * bar.beat. A bar.beat start stays as bar and beat until resolveStartTime converts it through a
 * beat grid's tempo map. Every failure yields one line of error text.
 */
#include "app/studio/StudioCommandLine.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "app/studio/StudioKeys.h"

namespace studio {

namespace {

constexpr double kNanosecondsPerSecond = 1e9;
constexpr double kSecondsPerMinute = 60.0;
// Far past any show; keeps the conversion to nanoseconds in range.
constexpr double kLongestStartSeconds = 1e6;

// The whole text must be read, so trailing characters fail. isfinite rejects inf and nan, and the
// final check rejects negative values such as -1.
bool readNumber(const std::string& text, double& value) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && std::isfinite(value) && value >= 0.0;
}

// The whole text must be an int; a minus sign passes and overflow fails, so callers check the
// range themselves.
bool readCount(const std::string& text, int& value) {
    if (text.empty()) return false;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

bool readSize(const std::string& text, int& value, std::string& error) {
    // Zero and negative sizes are rejected along with non-numbers.
    if (!readCount(text, value) || value <= 0) {
        error = "width and height must be positive integers: " + text;
        return false;
    }
    return true;
}

}  // namespace

bool parseStartTime(const std::string& text, StartTime& time, std::string& error) {
    const std::string bad =
        "--start takes seconds (95, 95.5s), mm:ss (1:35.5) or bar.beat (17.3), not " +
        (text.empty() ? std::string("an empty text") : text);
    double seconds = 0.0;
    const size_t colon = text.find(':');
    const size_t dot = text.find('.');
    // The order of checks decides the form. A colon means mm:ss, even with a dot as in 1:35.5. A
    // trailing s means seconds, as in 95.5s. Only then does a dot mean bar.beat, so 95.5 is bar 95
    // beat 5.
    if (colon != std::string::npos) {
        double minutes = 0.0;
        double rest = 0.0;
        if (!readNumber(text.substr(0, colon), minutes) ||
            !readNumber(text.substr(colon + 1), rest) || std::floor(minutes) != minutes) {
            error = bad;
            return false;
        }
        seconds = minutes * kSecondsPerMinute + rest;
    } else if (!text.empty() && text.back() == 's') {
        if (!readNumber(text.substr(0, text.size() - 1), seconds)) {
            error = bad;
            return false;
        }
    } else if (dot != std::string::npos) {
        int bar = 0;
        int beat = 0;
        // 17.3 gives bar 17 beat 3. 17.0 fails the counting-from-1 check, and 17.3.1 fails because
        // 3.1 is not read whole.
        if (!readCount(text.substr(0, dot), bar) || !readCount(text.substr(dot + 1), beat) ||
            bar < 1 || beat < 1) {
            error = bad + " (bars and beats count from 1)";
            return false;
        }
        time.musical = true;
        time.position = {bar, beat};
        return true;
    } else if (!readNumber(text, seconds)) {
        error = bad;
        return false;
    }
    // The cap keeps seconds times 1e9 at or below 1e15, well inside int64_t.
    if (seconds > kLongestStartSeconds) {
        error = bad;
        return false;
    }
    time.musical = false;
    // For example, 95.5 s becomes 95500000000 ns.
    time.nanoseconds = std::llround(seconds * kNanosecondsPerSecond);
    return true;
}

bool resolveStartTime(const StartTime& time, const StudioBeatGrid& tempo, int64_t& showTime,
                      std::string& error) {
    if (!time.musical) {
        showTime = time.nanoseconds;
        return true;
    }
    uint64_t tick = 0;
    std::string why;
    // The reason tickAt gives for a position the song lacks becomes part of the error.
    if (!tempo.music().tickAt({time.position.bar, time.position.beat, 0}, tick, &why)) {
        error = "--start " + std::to_string(time.position.bar) + "." +
                std::to_string(time.position.beat) + ": " + why + " in this song";
        return false;
    }
    showTime = tempo.music().nanosecondsAt(tick);
    return true;
}

StudioParseResult parseStudioCommandLine(const std::vector<std::string>& args) {
    StudioParseResult result;
    // Returns a copy of result marked as an error, so each failure exits the parse at once.
    auto fail = [&result](std::string error) {
        result.kind = StudioParseResult::Kind::Error;
        result.error = std::move(error);
        return result;
    };
    StudioSettings& s = result.settings;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            result.kind = StudioParseResult::Kind::Help;
            return result;
        }
        const bool takesValue = arg == "--start" || arg == "--content" || arg == "--song";
        // The value check comes before the branches, so --song given last reports that it needs a
        // value.
        if (takesValue && i + 1 >= args.size()) return fail(arg + " needs a value");
        if (arg == "--start") {
            std::string error;
            if (!parseStartTime(args[++i], s.start, error)) return fail(error);
        } else if (arg == "--content") {
            s.contentDir = args[++i];
        } else if (arg == "--song") {
            s.songFile = args[++i];
        } else if (arg.size() > 1 && arg[0] == '-' &&
                   !std::isdigit(static_cast<unsigned char>(arg[1]))) {
            return fail("unknown option " + arg);
        } else {
            positional.push_back(arg);
        }
    }
    // With no positional arguments the defaults of 1280 by 720 in a window stay.
    if (positional.size() == 1)
        return fail("give both WIDTH and HEIGHT, not only " + positional[0]);
    // With four or more, the error names the fourth.
    if (positional.size() > 3) return fail("too many arguments: " + positional[3]);
    std::string error;
    if (positional.size() >= 2) {
        if (!readSize(positional[0], s.width, error) || !readSize(positional[1], s.height, error)) {
            return fail(error);
        }
    }
    if (positional.size() == 3) {
        int flag = 0;
        if (!readCount(positional[2], flag))
            return fail("FULLSCREEN must be an integer: " + positional[2]);
        // Any non-zero integer means full screen.
        s.fullScreen = flag != 0;
    }
    return result;
}

std::string studioUsageText() {
    return std::string(
               "usage: tarsk --studio [WIDTH HEIGHT [FULLSCREEN]] [--start TIME] [--content DIR] "
               "[--song FILE]\n"
               "  The show for people who change it: pause, seek by bar and scene, loop, and\n"
               "  live reload of the GLSL files and the song source.\n"
               "  WIDTH HEIGHT  window size (default 1280 720); FULLSCREEN 0 = window (default)\n"
               "  --start TIME  seconds (95, 95.5s), mm:ss (1:35.5) or bar.beat (17.3)\n"
               "  --content DIR the GLSL files to watch (default: content/ of the source tree)\n"
               "  --song FILE   the song source to watch (default: music/song/show.song there)\n"
               "Keys:\n") +
           keyHelpText();
}

}  // namespace studio
