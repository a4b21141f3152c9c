/*
 * Tests parseCommandLine against tables of arguments. Up to three leading values, each read with
 * std::stoi, give width, height and a full-screen flag. The result is Run with settings, Error
 * with a message, or Help. Width and height take effect only together, and help wins wherever it
 * appears.
 */
#include "show/CommandLine.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

struct Case {
    std::vector<std::string> args;
    int width;
    int height;
    bool fullScreen;
};

// Readable test names: the arguments joined, "none" for an empty line.
template <typename Param>
std::string argsName(const testing::TestParamInfo<Param>& info) {
    std::string name;
    for (const auto& arg : info.param.args) {
        for (char c : arg) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        name += '_';
    }
    // The case index keeps names unique when two argument lists clean up to the same text.
    return (name.empty() ? "none_" : name) + std::to_string(info.index);
}

class CommandLineRuns : public testing::TestWithParam<Case> {};

TEST_P(CommandLineRuns, GivesTheSettings) {
    const Case& c = GetParam();
    ParseResult r = parseCommandLine(c.args);
    // If the parse did not give Run, its error text is printed with the failed assertion.
    ASSERT_EQ(r.kind, ParseResult::Kind::Run) << r.error;
    EXPECT_EQ(r.settings.width, c.width);
    EXPECT_EQ(r.settings.height, c.height);
    EXPECT_EQ(r.settings.fullScreen, c.fullScreen);
}

// std::stoi skips leading blanks, accepts a sign and stops at the first non-digit, so "800px", "
// +600" and "0x" read as 800, 600 and 0; arguments past the third are ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineRuns,
    testing::Values(Case{{}, 1920, 1080, true},                       // defaults
                    Case{{"1280"}, 1920, 1080, true},                 // a lone width is ignored
                    Case{{"1280", "720"}, 1280, 720, true},           // still full screen
                    Case{{"1280", "720", "0"}, 1280, 720, false},     // bordered window
                    Case{{"1280", "720", "2"}, 1280, 720, true},      // any non-zero flag
                    Case{{"800px", " +600", "0x"}, 800, 600, false},  // stoi: prefix, blanks, sign
                    Case{{"640", "360", "0", "extra"}, 640, 360, false}),
    argsName<Case>);

struct ErrorCase {
    std::vector<std::string> args;
    const char* message;
};

class CommandLineErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(CommandLineErrors, NameTheProblem) {
    ParseResult r = parseCommandLine(GetParam().args);
    ASSERT_EQ(r.kind, ParseResult::Kind::Error);
    EXPECT_EQ(r.error, GetParam().message);
}

// 2147483648 is one past the largest 32-bit int, so it is out of range. A flag that is not a
// number fails like a bad width. Zero or negative sizes parse but are then refused, with both
// values in the message.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineErrors,
    testing::Values(ErrorCase{{"abc", "720"}, "invalid stoi argument: abc"},
                    ErrorCase{{"2147483648", "720"}, "stoi argument out of range: 2147483648"},
                    ErrorCase{{"640", "360", "x"}, "invalid stoi argument: x"},
                    ErrorCase{{"0", "720"}, "width and height must be positive: 0 720"},
                    ErrorCase{{"640", "-1"}, "width and height must be positive: 640 -1"}),
    argsName<ErrorCase>);

TEST(CommandLine, HelpWinsOverEverything) {
    // --help after an unparseable width still gives Help, so the bad width is never reported.
    EXPECT_EQ(parseCommandLine({"abc", "--help"}).kind, ParseResult::Kind::Help);
    EXPECT_EQ(parseCommandLine({"-h"}).kind, ParseResult::Kind::Help);
}

}  // namespace
