#pragma once
// tarsk --studio: the show in a window with time control and live reload of
// its GLSL files and song source (see StudioCommandLine.h and StudioKeys.h).

#include <string>
#include <vector>

#include "music/Soundtrack.h"

namespace studio {

// args: the command line without the program name and --studio. Returns the
// exit status: 0, 1 without a window or GL 4.3, 2 for a bad command line.
int runStudio(const std::vector<std::string>& args, music::Soundtrack::DeviceFactory makeDevice);

}  // namespace studio
