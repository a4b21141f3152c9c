#pragma once
// The studio's keys, as live shader editors and trackers use them:
//   Space pause/resume         Left/Right one bar (with Shift one beat)
//   Page Up/Down scene starts  Home back to 0
//   L loop the scene or A-B    [ and ] mark A and B          Escape ends

#include <cstdint>
#include <string>

#include "app/studio/StudioController.h"
#include "platform/GlWindow.h"

namespace studio {

// What a released key does; Shift turns bars into beats.
Action actionForKey(const platform::KeyRelease& key);

// The keys in one block of text, for --help and the terminal.
const char* keyHelpText();

}  // namespace studio

namespace studio {

// The key's name as the terminal shows it ("Shift+Left", "PgDn").
std::string keyName(const platform::KeyRelease& key);

}  // namespace studio
