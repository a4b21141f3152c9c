/*
 * Turns released keys into controller actions, gives the help text, and names keys for the
 * terminal echo. actionForKey and keyName switch over the same key codes. Shift changes the action
 * only for Left and Right, while keyName puts "Shift+" before any key. A key with no case yields
 * Action::None, which the studio loop skips.
 */
#include "app/studio/StudioKeys.h"

#include "platform/GlWindow.h"

namespace studio {

// Shift is read only for the arrows: Shift+Left gives BeatBack and plain Left gives BarBack, while
// Shift+Space still toggles pause.
Action actionForKey(const platform::KeyRelease& key) {
    const bool shift = key.shift;
    switch (key.code) {
        case platform::kVirtualKeySpace:
            return Action::TogglePause;
        case platform::kVirtualKeyLeft:
            return shift ? Action::BeatBack : Action::BarBack;
        case platform::kVirtualKeyRight:
            return shift ? Action::BeatForward : Action::BarForward;
        case platform::kVirtualKeyPageUp:
            return Action::PreviousScene;
        case platform::kVirtualKeyPageDown:
            return Action::NextScene;
        case platform::kVirtualKeyHome:
            return Action::Home;
        case platform::kVirtualKeyL:
            return Action::ToggleLoop;
        case platform::kVirtualKeyOpenBracket:
            return Action::MarkLoopStart;
        case platform::kVirtualKeyCloseBracket:
            return Action::MarkLoopEnd;
        case platform::kVirtualKeyEscape:
            return Action::Quit;
        // Unlisted keys return None, so runStudio neither calls apply nor echoes them.
        default:
            return Action::None;
    }
}

// This text is written by hand; when a case in actionForKey changes, this must change with it.
const char* keyHelpText() {
    return "  Space       pause / resume (picture and music)\n"
           "  Left/Right  one bar back / forward; with Shift one beat\n"
           "  PgUp/PgDn   previous / next scene start (PgUp first goes to the current scene's "
           "start)\n"
           "  Home        back to 0\n"
           "  L           loop the current scene, or the A-B range marked with [ and ]; again: "
           "off\n"
           "  [ ]         mark loop start A / end B at the current time\n"
           "  Escape      end\n";
}

}  // namespace studio

namespace studio {

// Shift is prefixed for every key, even those whose action ignores it.
std::string keyName(const platform::KeyRelease& key) {
    const std::string shift = key.shift ? "Shift+" : "";
    switch (key.code) {
        case platform::kVirtualKeySpace:
            return shift + "Space";
        case platform::kVirtualKeyLeft:
            return shift + "Left";
        case platform::kVirtualKeyRight:
            return shift + "Right";
        case platform::kVirtualKeyPageUp:
            return shift + "PgUp";
        case platform::kVirtualKeyPageDown:
            return shift + "PgDn";
        case platform::kVirtualKeyHome:
            return shift + "Home";
        case platform::kVirtualKeyOpenBracket:
            return shift + "[";
        case platform::kVirtualKeyCloseBracket:
            return shift + "]";
        case platform::kVirtualKeyEscape:
            return shift + "Escape";
        // Codes without a case here fall through to the generic naming below.
        default:
            break;
    }
    const uint32_t code = key.code;
    // A code in the uppercase ASCII range prints as that letter, so 76 gives "L" or "Shift+L"; any
    // other code prints its number, e.g. "key 112".
    if (code >= 'A' && code <= 'Z') return shift + std::string(1, static_cast<char>(code));
    return shift + "key " + std::to_string(code);
}

}  // namespace studio
