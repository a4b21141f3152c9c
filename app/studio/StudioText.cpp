/*
 * Turns studio state into text: clock and bar strings for the window title, a GL log cut to its
 * first error, and a scene's short label. describeShaderLog tries three driver formats in turn and
 * maps the line back through an optional LineOrigin.
 */
#include "app/studio/StudioText.h"

#include <cctype>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <regex>

namespace studio {

namespace {

constexpr int64_t kNanosecondsPerCentisecond = 10'000'000;
constexpr int64_t kCentisecondsPerSecond = 100;
constexpr int64_t kSecondsPerMinute = 60;

// Strips leading and trailing whitespace; an all-blank string gives an empty one.
std::string trim(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

}  // namespace

std::string formatClock(int64_t nanoseconds) {
    const char* sign = nanoseconds < 0 ? "-" : "";
    // Works on the magnitude and prints the sign once, so -1.5 s reads "-00:01.50". Integer
    // division truncates.
    const int64_t centiseconds =
        (nanoseconds < 0 ? -nanoseconds : nanoseconds) / kNanosecondsPerCentisecond;
    // Minutes do not wrap into hours: 3725 s prints as 62:05.00.
    const int64_t seconds = centiseconds / kCentisecondsPerSecond;
    char text[32];
    std::snprintf(text, sizeof(text), "%s%02" PRId64 ":%02" PRId64 ".%02" PRId64, sign,
                  seconds / kSecondsPerMinute, seconds % kSecondsPerMinute,
                  centiseconds % kCentisecondsPerSecond);
    return text;
}

std::string formatBarBeat(BarBeat position) {
    return std::to_string(position.bar) + "." + std::to_string(position.beat);
}

std::string studioTitle(const TitleInfo& info) {
    char fps[32];
    std::snprintf(fps, sizeof(fps), "%.1f fps", info.framesPerSecond);
    // sceneIndex is shown from 1. The optional parts are appended only when set.
    std::string title = "Tarsk studio | " + formatClock(info.time) + " | bar " +
                        formatBarBeat(info.position) + " | scene " +
                        std::to_string(info.sceneIndex + 1) + "/" +
                        std::to_string(info.sceneCount) + " " + info.sceneName + " | " + fps;
    if (info.paused) title += " | paused";
    if (info.looping) title += " | loop";
    if (!info.lastReload.empty()) title += " | " + info.lastReload;
    return title;
}

std::string describeShaderLog(const std::string& file, const std::string& log,
                              const LineOrigin& origin) {
    // Drivers write "0:12(5): error: ..." (Mesa), "0(12) : error C0000: ..."
    // (NVIDIA) or "ERROR: 0:12: ..." (others); the first error line is the one
    // that counts, the rest mostly follows from it.
    static const std::regex mesa(R"(^\s*\d+:(\d+)\(\d+\):\s*(?:error:\s*)?(.*)$)");
    static const std::regex nvidia(R"(^\s*\d+\((\d+)\)\s*:\s*(?:error\s*\w*:\s*)?(.*)$)");
    static const std::regex plain(R"(^\s*ERROR:\s*\d+:(\d+):\s*(.*)$)");
    std::string firstLine;
    size_t start = 0;
    // The <= reads a last line that has no newline. A trailing newline yields one empty line,
    // which is skipped.
    while (start <= log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(start, end - start);
        start = end + 1;
        if (trim(line).empty()) continue;
        // The first non-blank line is kept for when no line mentions an error.
        if (firstLine.empty()) firstLine = trim(line);
        const bool isError =
            line.find("error") != std::string::npos || line.find("ERROR") != std::string::npos;
        if (!isError) continue;
        std::smatch match;
        // Patterns are tried in order. Group 1 is the program's line and group 2 the message.
        for (const std::regex* pattern : {&mesa, &nvidia, &plain}) {
            if (!std::regex_match(line, match, *pattern)) continue;
            const std::string text = trim(match[2].str());
            int number = 0;
            const std::string digits = match[1].str();
            const auto parsed =
                std::from_chars(digits.data(), digits.data() + digits.size(), number);
            // Digits that overflow an int, or a missing origin, leave the driver's line number as
            // written.
            if (!origin || parsed.ec != std::errc()) return file + ":" + digits + ": " + text;
            const auto [where, at] = origin(number);
            return where + ":" + std::to_string(at) + ": " + text;
        }
        // An error line in none of the three formats is reported whole, without a line number.
        return file + ": " + trim(line);
    }
    // Reached when no line mentions an error: the first non-blank line, or a fixed text for an
    // empty log.
    return file + ": " +
           (firstLine.empty() ? "does not build (the driver gave no log)" : firstLine);
}

}  // namespace studio

namespace studio {

// Keeps the shortest stem under done/, breaking ties alphabetically, so key order does not matter.
// For example, "done/mountainNoise.fs" and "done/mountain.fs" give "mountain". Keys outside done/
// are ignored, and none left gives "scene".
std::string sceneLabel(const std::vector<std::string>& fragmentKeys) {
    constexpr std::string_view kSceneFolder = "done/";
    constexpr std::string_view kFragmentSuffix = ".fs";
    std::string best;
    for (const std::string& key : fragmentKeys) {
        std::string_view stem = key;
        if (!stem.starts_with(kSceneFolder)) continue;
        stem.remove_prefix(kSceneFolder.size());
        if (stem.ends_with(kFragmentSuffix)) stem.remove_suffix(kFragmentSuffix.size());
        if (best.empty() || stem.size() < best.size() ||
            (stem.size() == best.size() && stem < best)) {
            best = stem;
        }
    }
    return best.empty() ? "scene" : best;
}

}  // namespace studio
