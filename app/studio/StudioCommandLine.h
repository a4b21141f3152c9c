#pragma once
// The studio's command line: tarsk --studio [WIDTH HEIGHT [FULLSCREEN]]
// [--start TIME] [--content DIR] [--song FILE] (--studio itself already taken off).

#include <cstdint>
#include <string>
#include <vector>

#include "app/studio/StudioBeatGrid.h"

namespace studio {

// A start time as written: seconds ("95", "95.5s"), minutes and seconds
// ("1:35.5") or bar.beat ("17.3", counted from 1).
struct StartTime {
    bool musical = false;
    int64_t nanoseconds = 0;  // when not musical
    BarBeat position;         // when musical
};

// Reads TIME; on failure returns false with a one-line error.
bool parseStartTime(const std::string& text, StartTime& time, std::string& error);

// The show time a start time stands for on this tempo map. Fails, with a
// one-line error, for a bar.beat its bar does not have.
bool resolveStartTime(const StartTime& time, const StudioBeatGrid& tempo, int64_t& showTime,
                      std::string& error);

struct StudioSettings {
    int width = 1280;
    int height = 720;
    bool fullScreen = false;
    StartTime start;
    std::string contentDir;  // "" = the source tree the program was built from
    std::string songFile;    // "" = likewise
};

struct StudioParseResult {
    enum class Kind { Run, Help, Error } kind = Kind::Run;
    StudioSettings settings;
    std::string error;  // one line, for Kind::Error
};

StudioParseResult parseStudioCommandLine(const std::vector<std::string>& args);

// Usage, options and keys.
std::string studioUsageText();

}  // namespace studio
