/*
 * Wraps the standard steady clock as signed nanoseconds since its own epoch, and sleeps the
 * calling thread for whole milliseconds.
 */
#include "platform/Clock.h"

#include <chrono>
#include <thread>

namespace platform {

int64_t steadyNanoseconds() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
}

void sleepMilliseconds(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace platform
