#pragma once
// What the studio shows in the window title and prints on the terminal.

#include <cstdint>
#include <string>
#include <vector>

#include "app/studio/TempoMap.h"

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

// The first error of a GL compile or link log as "file:line: text" (or
// "file: text" when the driver names no line).
std::string describeShaderLog(const std::string& file, const std::string& log);

}  // namespace studio

namespace studio {

// A scene's name in the studio: the shortest stem of its own programs
// ("done/mountain.fs" among mountainNoise and mountainPost), as the scene
// table's names do not tell the scenes apart.
std::string sceneLabel(const std::vector<std::string>& fragmentKeys);

}  // namespace studio
