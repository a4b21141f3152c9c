// Released keys to studio actions.

#include <gtest/gtest.h>

#include "app/studio/StudioKeys.h"
#include "platform/GlWindow.h"

namespace studio {
namespace {

TEST(StudioKeysTest, KeysMapToActionsShiftTurnsBarsIntoBeats) {
    using namespace platform;
    // kShift fills KeyRelease's second field; cases without it leave Shift unpressed.
    constexpr bool kShift = true;
    // Shift changes only the arrow keys, from bar steps to beat steps. L and Escape give the same
    // action with or without it.
    const std::pair<KeyRelease, Action> cases[] = {
        {{kVirtualKeySpace}, Action::TogglePause},
        {{kVirtualKeyLeft}, Action::BarBack},
        {{kVirtualKeyRight}, Action::BarForward},
        {{kVirtualKeyLeft, kShift}, Action::BeatBack},
        {{kVirtualKeyRight, kShift}, Action::BeatForward},
        {{kVirtualKeyPageUp}, Action::PreviousScene},
        {{kVirtualKeyPageDown}, Action::NextScene},
        {{kVirtualKeyHome}, Action::Home},
        {{kVirtualKeyL}, Action::ToggleLoop},
        {{kVirtualKeyL, kShift}, Action::ToggleLoop},
        {{kVirtualKeyOpenBracket}, Action::MarkLoopStart},
        {{kVirtualKeyCloseBracket}, Action::MarkLoopEnd},
        {{kVirtualKeyEscape}, Action::Quit},
        {{kVirtualKeyEscape, kShift}, Action::Quit},
        {{'Q'}, Action::None},
        {{0x70}, Action::None},  // F1
    };
    for (const auto& [key, action] : cases) {
        EXPECT_EQ(actionForKey(key), action) << key.code << (key.shift ? " with Shift" : "");
    }
    // keyName puts "Shift+" before the key and uses short names such as PgDn.
    EXPECT_EQ(keyName({kVirtualKeyRight, kShift}), "Shift+Right");
    EXPECT_EQ(keyName({kVirtualKeyEscape, kShift}), "Shift+Escape");
    EXPECT_EQ(keyName({kVirtualKeyPageDown}), "PgDn");
    EXPECT_EQ(keyName({kVirtualKeyL}), "L");
}

}  // namespace
}  // namespace studio
