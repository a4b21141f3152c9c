#pragma once
// The show's desktop window with its picture opened in it, as the show and
// its studio both start: the GL entry points loaded and the driver checked,
// then the window shown. The scenes are built by the caller, for its own size.

#include <memory>

#include "show/ShowPicture.h"
#include "show/Window.h"

struct ShowDisplay {
    std::unique_ptr<Window> window;
    // Declared after the window: it goes first, while the context is current.
    ShowPicture picture;
};

// Null when the window or the picture could not be opened; the reason is then
// on stderr and, where a display exists, in a message box that is waited on.
std::unique_ptr<ShowDisplay> openShowDisplay(int width, int height, bool fullScreen);
