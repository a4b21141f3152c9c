// Released keys to studio actions.

#include <gtest/gtest.h>

#include "app/studio/StudioKeys.h"
#include "platform/GlWindow.h"

namespace studio {
namespace {

TEST(StudioKeysTest, KeysMapToActionsShiftTurnsBarsIntoBeats) {
    using namespace platform;
    const std::pair<uint32_t, Action> cases[] = {
        {kVirtualKeySpace, Action::TogglePause},
        {kVirtualKeyLeft, Action::BarBack},
        {kVirtualKeyRight, Action::BarForward},
        {kVirtualKeyLeft | kKeyShiftFlag, Action::BeatBack},
        {kVirtualKeyRight | kKeyShiftFlag, Action::BeatForward},
        {kVirtualKeyPageUp, Action::PreviousScene},
        {kVirtualKeyPageDown, Action::NextScene},
        {kVirtualKeyHome, Action::Home},
        {kVirtualKeyL, Action::ToggleLoop},
        {kVirtualKeyL | kKeyShiftFlag, Action::ToggleLoop},
        {kVirtualKeyOpenBracket, Action::MarkLoopStart},
        {kVirtualKeyCloseBracket, Action::MarkLoopEnd},
        {kVirtualKeyEscape, Action::Quit},
        {'Q', Action::None},
        {0x70, Action::None},  // F1
    };
    for (const auto& [key, action] : cases) EXPECT_EQ(actionForKey(key), action) << key;
    EXPECT_EQ(keyName(kVirtualKeyRight | kKeyShiftFlag), "Shift+Right");
    EXPECT_EQ(keyName(kVirtualKeyPageDown), "PgDn");
    EXPECT_EQ(keyName(kVirtualKeyL), "L");
}

}  // namespace
}  // namespace studio
