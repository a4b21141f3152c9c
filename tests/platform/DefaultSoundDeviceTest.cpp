// The default device on a machine without sound: the show goes on through the
// null device, and says so once.
#include "platform/SoundDevice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

TEST(DefaultSoundDeviceTest, NoSoundDeviceIsToldOnceAndPlaysSilence) {
    if (std::filesystem::exists("/dev/snd")) GTEST_SKIP() << "this machine has a sound card";
    // No sound server to reach either.
    unsetenv("PULSE_SERVER");
    setenv("XDG_RUNTIME_DIR", "/nonexistent-tarsk-runtime", 1);

    testing::internal::CaptureStderr();
    auto first = platform::openDefaultSoundDevice();
    auto second = platform::openDefaultSoundDevice();
    const std::string told = testing::internal::GetCapturedStderr();

    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(told, "tarsk: no sound device could be opened; playing in silence\n");
    EXPECT_TRUE(first->createRing({}, 65536));
    EXPECT_TRUE(first->play());
}

}  // namespace
