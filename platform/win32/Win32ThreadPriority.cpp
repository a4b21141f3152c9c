/*
 * Raises the calling thread to the highest normal priority, reporting success.
 */
#include <windows.h>

#include "platform/SoundDevice.h"

namespace platform {

bool raiseThreadPriority() {
    return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST) != 0;
}

}  // namespace platform
