// The default sound output on desktops with SDL2: the desktop's device where a
// sound server or card is reachable, else the null device.

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/SoundDevice.h"

namespace platform {
namespace {

bool exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// A sound server or a sound card this process could reach. Without one the
// audio libraries only fill stderr with probing errors before they fail.
bool soundOutputReachable() {
    if (std::getenv("PULSE_SERVER")) return true;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        const std::string dir = runtime;
        if (exists(dir + "/pulse/native") || exists(dir + "/pipewire-0")) return true;
    }
    return exists("/dev/snd");
}

}  // namespace

std::unique_ptr<SoundDevice> openDefaultSoundDevice() {
    if (soundOutputReachable()) {
        if (auto device = openSdlSoundDevice()) return device;
    }
    return openSilentFallbackDevice();
}

}  // namespace platform
