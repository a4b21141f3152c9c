#pragma once
// Monotonic time for the show clock and the sound side, and a plain sleep.

#include <cstdint>

namespace platform {

// Nanoseconds of one steady clock; only differences mean anything.
int64_t steadyNanoseconds();

void sleepMilliseconds(int milliseconds);

}  // namespace platform
