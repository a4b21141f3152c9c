#pragma once
// What the studio shows in the window title and prints on the terminal.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/studio/StudioBeatGrid.h"

namespace studio {

// mm:ss.cc (minutes, seconds, hundredths; truncated, never rounded up).
std::string formatClock(int64_t nanoseconds);

// "17.3": bar and beat counted from 1.
std::string formatBarBeat(BarBeat position);

struct TitleInfo {
    int64_t time = 0;
    BarBeat position;
    int sceneIndex = 0;  // from 0
    int sceneCount = 0;
    std::string sceneName;
    double framesPerSecond = 0.0;
    bool paused = false;
    bool looping = false;
    std::string lastReload;  // "" before the first reload
};

// "Tarsk studio | 01:39.00 | bar 62.1 | scene 3/4 lavaScene2 | 24.0 fps | paused | ..."
std::string studioTitle(const TitleInfo& info);

// Where a line of the program the driver compiled lies in the files (the
// program has its shared pieces put in): the file and its line there.
using LineOrigin = std::function<std::pair<std::string, int>(int line)>;

// The first error of a GL compile or link log as "file:line: text" (or
// "file: text" when the driver names no line). With origin, the line is the
// one origin gives for the program's line, in the file it names.
std::string describeShaderLog(const std::string& file, const std::string& log,
                              const LineOrigin& origin = {});

}  // namespace studio

namespace studio {

// A scene's name in the studio: the shortest stem of its own programs
// ("done/mountain.fs" among mountainNoise and mountainPost), as the scene
// table's names do not tell the scenes apart.
std::string sceneLabel(const std::vector<std::string>& fragmentKeys);

}  // namespace studio
