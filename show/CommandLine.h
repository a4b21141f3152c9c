#pragma once
// The show's command line: [width height [fullScreen]], decimal integers read
// like std::stoi (leading blanks and a sign accepted, trailing text ignored).

#include <string>
#include <vector>

struct Settings {
    int width = 1920;
    int height = 1080;
    bool fullScreen = true;
};

struct ParseResult {
    enum class Kind { Run, Help, Error } kind = Kind::Run;
    Settings settings;
    std::string error;  // one line, for Kind::Error
};

// args excludes the program name.
ParseResult parseCommandLine(const std::vector<std::string>& args);

const char* usageText();
