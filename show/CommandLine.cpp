/*
 * Turns the show's arguments into Settings, a help request or an error. A help flag anywhere wins.
 * The first two arguments set the size, and a third sets full screen. Anything after the third is
 * ignored.
 */
#include "show/CommandLine.h"

#include <stdexcept>

namespace {

// std::stoi, with its failures turned into the message the user sees.
bool readInt(const std::string& text, int& value, std::string& error) {
    try {
        value = std::stoi(text);
        return true;
    } catch (const std::invalid_argument&) {
        error = "invalid stoi argument: " + text;
    } catch (const std::out_of_range&) {
        error = "stoi argument out of range: " + text;
    }
    return false;
}

}  // namespace

const char* usageText() {
    return "usage: tarsk [WIDTH HEIGHT [FULLSCREEN]]\n"
           "  WIDTH HEIGHT  output size in pixels (default 1920 1080); a lone WIDTH is ignored\n"
           "  FULLSCREEN    0 = bordered window, any other integer = full screen (default)\n"
           "Escape or closing the window ends the show.\n"
           "tarsk --studio --help: the studio, for changing the show (pause, seek, live reload).\n";
}

ParseResult parseCommandLine(const std::vector<std::string>& args) {
    ParseResult result;
    for (const auto& arg : args) {
        // This is scanned before any number is read, so "abc --help" prints the help instead of an
        // error.
        if (arg == "--help" || arg == "-h") {
            result.kind = ParseResult::Kind::Help;
            return result;
        }
    }
    // Returns a copy of result marked as an error, with whatever settings were filled in so far.
    auto fail = [&result](std::string error) {
        result.kind = ParseResult::Kind::Error;
        result.error = std::move(error);
        return result;
    };
    std::string error;
    Settings& s = result.settings;
    if (args.size() >= 2) {
        // The || stops at the first bad value, so error names only that one.
        if (!readInt(args[0], s.width, error) || !readInt(args[1], s.height, error)) {
            return fail(error);
        }
        // This runs after both values parsed, so "0 1080" fails with "width and height must be
        // positive: 0 1080".
        if (s.width <= 0 || s.height <= 0) {
            return fail("width and height must be positive: " + args[0] + " " + args[1]);
        }
    }
    if (args.size() >= 3) {
        int flag = 0;
        if (!readInt(args[2], flag, error)) return fail(error);
        // Any nonzero value, negatives such as -1 included, means full screen; only 0 gives a
        // bordered window.
        s.fullScreen = flag != 0;
    }
    return result;
}
