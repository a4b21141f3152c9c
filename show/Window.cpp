/*
 * Turns a platform window's failure into the line the user reads, and hands the window's queued
 * key releases to the frame loop. windowErrorText builds the old-GL and no-device texts itself and
 * looks every other error up in a fixed table.
 */
#include "show/Window.h"

#include "gl/GLFunctions.h"

namespace {

struct ErrorText {
    platform::WindowError error;
    const char* text;
};

// Two blanks after each colon, as the show has always written them; each
// names the step that failed.
constexpr ErrorText kErrorTexts[] = {
    {platform::WindowError::NoVideo, "RegisterClass() failed:  Cannot register window class."},
    {platform::WindowError::NoWindow, "CreateWindow() failed:  Cannot create a window."},
    {platform::WindowError::NoGlFormat,
     "ChoosePixelFormat() failed:  Cannot find a suitable pixel format."},
    {platform::WindowError::CannotSetFormat,
     "SetPixelFormat() failed:  Cannot set format specified."},
    {platform::WindowError::NoGlContext,
     "wglCreateContext() failed:  Cannot create a GL rendering context."},
    {platform::WindowError::CannotMakeCurrent,
     "wglMakeCurrent() failed:  Cannot activate the GL rendering context."},
};

}  // namespace

std::vector<platform::KeyRelease> Window::takeKeys() {
    std::vector<platform::KeyRelease> taken;
    // The swap moves the queued releases out and leaves keys empty, so each release is returned by
    // one call only.
    taken.swap(keys);
    return taken;
}

std::string windowErrorText(const platform::WindowResult& result) {
    // The old-GL text is built from the version the driver offered rather than taken from the
    // table.
    if (result.error == platform::WindowError::OldGl) return glTooOldText(result.glOffered);
    // The platform's own detail text is passed on unchanged.
    if (result.error == platform::WindowError::NoDevice) return result.detail;
    for (const ErrorText& entry : kErrorTexts) {
        if (entry.error == result.error) return entry.text;
    }
    // An error that is in neither the table nor the cases above gives an empty string.
    return "";
}

std::string glTooOldText(const std::string& offered) {
    // A driver may give 4.3 or later only without the old fixed functions.
    const char* needed = glVersionIsEnough(offered.c_str())
                             ? "OpenGL 4.3 with the compatibility profile"
                             : "OpenGL 4.3";
    // The result is one sentence: what is needed, then the offered GL_VERSION text and a full
    // stop.
    return std::string(needed) + " is needed; this driver offers " + offered + ".";
}
