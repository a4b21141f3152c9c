/*
 * Checks what a user is told when a show's window cannot open, and whether a driver's OpenGL
 * version string is new enough. Each error case fills only the fields its text reads: glOffered
 * for OldGl, detail for NoDevice, neither for the rest.
 */
#include "show/Window.h"

#include <gtest/gtest.h>

#include "gl/GLFunctions.h"

namespace {

using platform::WindowError;

// offered goes into glOffered; it is empty for errors whose text does not quote the driver.
struct ErrorCase {
    WindowError error;
    const char* offered;
    const char* text;
};

TEST(WindowTest, EveryPlatformErrorHasItsText) {
    // The two OldGl cases differ only in what the driver offers: a 4.6 core profile is new enough
    // yet still refused, and the text then names the compatibility profile.
    const ErrorCase cases[] = {
        {WindowError::NoVideo, "", "RegisterClass() failed:  Cannot register window class."},
        {WindowError::NoWindow, "", "CreateWindow() failed:  Cannot create a window."},
        {WindowError::NoGlFormat, "",
         "ChoosePixelFormat() failed:  Cannot find a suitable pixel format."},
        {WindowError::CannotSetFormat, "",
         "SetPixelFormat() failed:  Cannot set format specified."},
        {WindowError::NoGlContext, "",
         "wglCreateContext() failed:  Cannot create a GL rendering context."},
        {WindowError::CannotMakeCurrent, "",
         "wglMakeCurrent() failed:  Cannot activate the GL rendering context."},
        {WindowError::OldGl, "3.1 Mesa 22.3.6",
         "OpenGL 4.3 is needed; this driver offers 3.1 Mesa 22.3.6."},
        {WindowError::OldGl, "4.6 (Core Profile) Mesa 22.3.6",
         "OpenGL 4.3 with the compatibility profile is needed; this driver offers 4.6 (Core "
         "Profile) Mesa 22.3.6."},
    };
    for (const ErrorCase& c : cases) {
        platform::WindowResult result;
        result.error = c.error;
        result.glOffered = c.offered;
        EXPECT_EQ(windowErrorText(result), c.text);
    }
    // A missing GL device is told as the platform found it.
    platform::WindowResult result;
    result.error = WindowError::NoDevice;
    result.detail = "no GL device 3: there are 1, numbered from 0";
    EXPECT_EQ(windowErrorText(result), result.detail);
}

struct VersionCase {
    const char* version;
    bool enough;
};

TEST(WindowTest, OpenGlVersionTextsFromDrivers) {
    // 4.10 passes, so the minor version is read as the number 10, not as a decimal that would fall
    // below 4.3; an empty string and an OpenGL ES string are refused.
    const VersionCase cases[] = {
        {"4.3 (Compatibility Profile) Mesa 22.3.6", true},
        {"4.6.0 NVIDIA 535.54.03", true},
        {"5.0", true},
        {"4.2 (Compatibility Profile) Mesa 22.3.6", false},
        {"3.3 (Compatibility Profile) Mesa 22.3.6", false},
        {"4.10", true},
        {"", false},
        {"OpenGL ES 3.2 Mesa", false},
    };
    for (const VersionCase& c : cases)
        EXPECT_EQ(glVersionIsEnough(c.version), c.enough) << c.version;
    // A null pointer is answered false.
    EXPECT_FALSE(glVersionIsEnough(nullptr));
}

}  // namespace
