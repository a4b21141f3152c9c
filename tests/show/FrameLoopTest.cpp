#include "show/FrameLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int64_t kFrameStep = 16'000'000;  // what one sleep advances the test clock by
using platform::KeyRelease;
constexpr KeyRelease kKeyA{'A'};
constexpr KeyRelease kKeyB{'B'};
constexpr KeyRelease kEscape{platform::kVirtualKeyEscape};
constexpr KeyRelease kShiftEscape{platform::kVirtualKeyEscape, true};

// What one message pump delivers.
struct Pump {
    std::vector<KeyRelease> releasedKeys;
    bool quit = false;
};

// A platform window that plays a script, one entry per pump, and logs the
// calls the loop makes on it.
class ScriptedWindow final : public platform::GlWindow {
  public:
    ScriptedWindow(std::vector<Pump> script, std::string& log)
        : script_(std::move(script)), log_(log) {}

    bool pumpMessages(std::vector<KeyRelease>& keys) override {
        log_ += "pump ";
        if (next_ >= script_.size()) return false;
        const Pump& pump = script_[next_++];
        keys.insert(keys.end(), pump.releasedKeys.begin(), pump.releasedKeys.end());
        return pump.quit;
    }
    void endFrame() override { log_ += "end "; }
    bool isDoubleBuffered() const override { return false; }
    platform::GlProc getProcAddress(const char*) override { return nullptr; }
    void showWindow() override {}

  private:
    std::vector<Pump> script_;
    size_t next_ = 0;
    std::string& log_;
};

// A show of a given number of frame steps on a clock that only the loop's
// sleep moves; it logs every step and counts the frames drawn.
struct TestShow {
    int64_t length = 0;
    int64_t clock = 0;
    int64_t offset = 0;  // show time = clock + offset: what a studio seek moves
    int clockReads = 0;
    int framesDrawn = 0;
    std::string log;

    FrameSteps steps() {
        FrameSteps s;
        s.clock = [this] {
            ++clockReads;
            return clock;
        };
        s.showTime = [this](int64_t now) { return now + offset; };
        s.isOver = [this](int64_t time) {
            log += "over? ";
            return time >= length;
        };
        s.draw = [this](int64_t time) {
            log += "draw@" + std::to_string(time / kFrameStep) + " ";
            ++framesDrawn;
        };
        s.sync = [this] { log += "sync "; };
        s.sleep = [this](int milliseconds) {
            log += "sleep" + std::to_string(milliseconds) + " ";
            clock += kFrameStep;
        };
        return s;
    }
};

struct LoopCase {
    const char* name;
    int showFrames;           // the show's length in frame steps
    std::vector<Pump> pumps;  // what each frame's pump delivers; nothing after the last
    int framesDrawn;
    LoopEnd end;
};

void PrintTo(const LoopCase& c, std::ostream* out) {
    *out << c.name;
}

class FrameLoopTest : public ::testing::TestWithParam<LoopCase> {};

TEST_P(FrameLoopTest, FramesDrawnAndWhyTheLoopStopped) {
    const LoopCase& c = GetParam();
    TestShow show;
    show.length = c.showFrames * kFrameStep;
    Window window(std::make_unique<ScriptedWindow>(c.pumps, show.log));
    EXPECT_EQ(runFrameLoop(window, show.steps()), c.end) << show.log;
    EXPECT_EQ(show.framesDrawn, c.framesDrawn) << show.log;
}

// A page calls one frame at a time from the browser's repaint and moves no
// clock by sleeping: the same frames are drawn and the show ends alike.
TEST_P(FrameLoopTest, OneFrameAtATimeAsAPageCallsIt) {
    const LoopCase& c = GetParam();
    TestShow show;
    show.length = c.showFrames * kFrameStep;
    Window window(std::make_unique<ScriptedWindow>(c.pumps, show.log));
    const FrameSteps steps = show.steps();
    constexpr int kMostFrames = 100;
    std::optional<LoopEnd> end;
    for (int frame = 0; frame < kMostFrames && !end; ++frame) {
        end = runFrame(window, steps);
        show.clock += kFrameStep;
    }
    ASSERT_TRUE(end.has_value()) << show.log;
    EXPECT_EQ(*end, c.end) << show.log;
    EXPECT_EQ(show.framesDrawn, c.framesDrawn) << show.log;
    EXPECT_EQ(show.log.find("sleep"), std::string::npos) << show.log;
}

INSTANTIATE_TEST_SUITE_P(
    Events, FrameLoopTest,
    ::testing::Values(
        LoopCase{"RunsToTheEndOfTheTimeline", 3, {}, 3, LoopEnd::ShowOver},
        LoopCase{"EmptyTimelineDrawsNothing", 0, {}, 0, LoopEnd::ShowOver},
        LoopCase{"OtherKeysAreDropped",
                 3,
                 {{{kKeyA}}, {{kKeyB, kKeyA}}, {{kKeyB}}},
                 3,
                 LoopEnd::ShowOver},
        LoopCase{"EscapeAmongOtherKeysEndsBeforeThatFrame",
                 10,
                 {{{kKeyA}}, {{kKeyB, kEscape, kKeyA}}},
                 1,
                 LoopEnd::EscapeReleased},
        LoopCase{"EscapeOnTheFirstPump", 10, {{{kEscape}}}, 0, LoopEnd::EscapeReleased},
        LoopCase{"EscapeWithShiftHeldEnds", 10, {{}, {{kShiftEscape}}}, 1, LoopEnd::EscapeReleased},
        LoopCase{
            "QuitRequestEndsBeforeThatFrame", 10, {{}, {}, {{}, true}}, 2, LoopEnd::QuitRequested},
        LoopCase{"QuitBeforeEscapeInOnePump", 10, {{{kEscape}, true}}, 0, LoopEnd::QuitRequested},
        LoopCase{
            "EscapeAfterTheLastSceneIsNeverSeen", 2, {{}, {}, {{kEscape}}}, 2, LoopEnd::ShowOver}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameLoopOrderTest, EachFramePumpsDrawsEndsSyncsThenSleeps) {
    TestShow show;
    show.length = 2 * kFrameStep;
    Window window(std::make_unique<ScriptedWindow>(std::vector<Pump>{}, show.log));
    runFrameLoop(window, show.steps());
    EXPECT_EQ(show.log,
              "over? pump draw@0 end sync sleep16 "
              "over? pump draw@1 end sync sleep16 "
              "over? ");
}

TEST(FrameLoopOrderTest, KeysOfOneFrameDoNotCarryIntoTheNext) {
    TestShow show;
    show.length = 2 * kFrameStep;
    Window window(std::make_unique<ScriptedWindow>(std::vector<Pump>{{{kKeyA}}}, show.log));
    runFrameLoop(window, show.steps());
    EXPECT_TRUE(window.takeKeys().empty());
}

}  // namespace

namespace {

// The studio's hook: each frame's keys but Escape, before that frame's draw.
TEST(FrameLoopOrderTest, KeyHandlerSeesEachFramesKeysBeforeItsDraw) {
    TestShow show;
    show.length = 3 * kFrameStep;
    std::vector<std::vector<KeyRelease>> handled;
    FrameSteps steps = show.steps();
    steps.handleKeys = [&](const std::vector<KeyRelease>& keys, int64_t) {
        show.log += "keys" + std::to_string(keys.size()) + " ";
        handled.push_back(keys);
    };
    Window window(std::make_unique<ScriptedWindow>(
        std::vector<Pump>{{{kKeyA, kKeyB}}, {}, {{kKeyB, kEscape}}}, show.log));
    EXPECT_EQ(runFrameLoop(window, steps), LoopEnd::EscapeReleased);
    EXPECT_EQ(handled, (std::vector<std::vector<KeyRelease>>{{kKeyA, kKeyB}, {}}));
    EXPECT_EQ(show.log,
              "over? pump keys2 draw@0 end sync sleep16 "
              "over? pump keys0 draw@1 end sync sleep16 "
              "over? pump ");
}

TEST(FrameLoopOrderTest, AFrameThatWantsNoDrawNeitherDrawsNorEndsButSyncsAndSleeps) {
    TestShow show;
    show.length = 3 * kFrameStep;
    FrameSteps steps = show.steps();
    int frame = 0;
    steps.wantsDraw = [&](int64_t) { return frame++ != 1; };
    Window window(std::make_unique<ScriptedWindow>(std::vector<Pump>{}, show.log));
    EXPECT_EQ(runFrameLoop(window, steps), LoopEnd::ShowOver);
    EXPECT_EQ(show.framesDrawn, 2);
    EXPECT_EQ(show.log,
              "over? pump draw@0 end sync sleep16 "
              "over? pump sync sleep16 "
              "over? pump draw@2 end sync sleep16 "
              "over? ");
}

// The studio's update: once a frame after the keys, at the frame's one clock
// reading; a seek it makes shows in that frame's picture.
TEST(FrameLoopOrderTest, OneClockReadingPerFrameServesKeysUpdateAndDraw) {
    TestShow show;
    show.length = 3 * kFrameStep;
    std::vector<int64_t> keyTimes;
    std::vector<int64_t> updateTimes;
    FrameSteps steps = show.steps();
    steps.handleKeys = [&](const std::vector<KeyRelease>&, int64_t now) {
        show.log += "keys ";
        keyTimes.push_back(now);
    };
    steps.update = [&](int64_t now) {
        show.log += "update ";
        updateTimes.push_back(now);
        // Frame 1 seeks one frame on: that frame draws the new time.
        if (now == kFrameStep) show.offset = kFrameStep;
    };
    Window window(std::make_unique<ScriptedWindow>(std::vector<Pump>{}, show.log));
    EXPECT_EQ(runFrameLoop(window, steps), LoopEnd::ShowOver);
    EXPECT_EQ(show.log,
              "over? pump keys update draw@0 end sync sleep16 "
              "over? pump keys update draw@2 end sync sleep16 "
              "over? ");
    EXPECT_EQ(keyTimes, (std::vector<int64_t>{0, kFrameStep}));
    EXPECT_EQ(updateTimes, keyTimes);
    EXPECT_EQ(show.clockReads, 3);  // two frames and the final end check
}

}  // namespace
