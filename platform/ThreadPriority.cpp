#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/SoundDevice.h"

namespace platform {

namespace {
constexpr int kRealtimePriority = 10;
constexpr int kNiceBoost = -10;
}  // namespace

bool raiseThreadPriority() {
    sched_param param{};
    param.sched_priority = kRealtimePriority;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) return true;
    // No real-time rights: a better nice value for this thread, if allowed.
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    return setpriority(PRIO_PROCESS, tid, kNiceBoost) == 0;
}

}  // namespace platform
