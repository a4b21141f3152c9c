// The steady clock on the performance counter, and Sleep.

#include <windows.h>

#include "platform/Clock.h"

namespace platform {
namespace {

constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;

int64_t counterFrequency() {
    static const int64_t frequency = [] {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return static_cast<int64_t>(value.QuadPart);
    }();
    return frequency;
}

}  // namespace

int64_t steadyNanoseconds() {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    const int64_t frequency = counterFrequency();
    // Whole seconds and the remainder apart, so counter × 10^9 cannot overflow.
    const int64_t ticks = static_cast<int64_t>(counter.QuadPart);
    return ticks / frequency * kNanosecondsPerSecond +
           ticks % frequency * kNanosecondsPerSecond / frequency;
}

void sleepMilliseconds(int milliseconds) {
    Sleep(static_cast<DWORD>(milliseconds));
}

}  // namespace platform
