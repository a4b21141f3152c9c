// What the sound thread does while the show streams: between the device lock
// and unlock of a fill (the render callback and the conversion), nothing may
// allocate or take a lock. Allocations are counted by replacing the global
// operator new, locks by standing in front of pthread_mutex_lock; both count
// only on a thread that is inside a fill. ThreadSanitizer keeps
// pthread_mutex_lock for itself, so its build leaves the lock count out.

#include <dlfcn.h>
#include <pthread.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>

#include "music/EmbeddedSong.h"
#include "music/Soundtrack.h"
#include "platform/Clock.h"
#include "platform/SoundDevice.h"
#include "tests/music/ForwardingSoundDevice.h"
#include "tests/support/CountedNew.h"

namespace {

thread_local bool insideFill = false;
std::atomic<int> fillAllocations{0};
std::atomic<int> fillLocks{0};
std::atomic<int> fills{0};

using MutexLock = int (*)(pthread_mutex_t*);
// Looked up at the first lock, which comes long before any fill.
std::atomic<MutexLock> realMutexLock{nullptr};

// The clock-driven null device, with the span between lock and unlock marked.
class MarkingDevice final : public music::test::ForwardingSoundDevice {
  public:
    platform::SoundStatus lock(uint32_t offset, uint32_t bytes,
                               platform::LockedRegions& regions) override {
        const platform::SoundStatus status = ForwardingSoundDevice::lock(offset, bytes, regions);
        insideFill = true;
        return status;
    }
    void unlock(const platform::LockedRegions& regions) override {
        insideFill = false;
        fills.fetch_add(1);
        ForwardingSoundDevice::unlock(regions);
    }
};

#if defined(__SANITIZE_THREAD__)
constexpr bool kCountsLocks = false;
#else
constexpr bool kCountsLocks = true;
#endif

TEST(SoundThreadTest, CountersSeeAllocationsAndLocksInsideAFill) {
    // Without this the test below could pass with hooks that never run.
    std::mutex mutex;
    insideFill = true;
    auto* allocated = new int(1);
    mutex.lock();
    insideFill = false;
    mutex.unlock();
    delete allocated;
    EXPECT_EQ(fillAllocations.exchange(0), 1);
    EXPECT_EQ(fillLocks.exchange(0), kCountsLocks ? 1 : 0);
}

TEST(SoundThreadTest, StreamingTheShowNeitherAllocatesNorLocksInAFill) {
    music::Soundtrack soundtrack(music::embeddedSong(),
                                 [] { return std::make_unique<MarkingDevice>(); });
    soundtrack.startUp();
    // Where the song is busiest (the drums of channel 11 run all through it).
    constexpr int kStreamMilliseconds = 3000;
    platform::sleepMilliseconds(kStreamMilliseconds);
    const uint32_t tickReached = soundtrack.player().time();
    soundtrack.start(60'000'000'000);  // a restart streams again from a minute in
    platform::sleepMilliseconds(kStreamMilliseconds / 3);
    EXPECT_GT(soundtrack.player().time(), tickReached);

    // The first open renders in the first fill; a few seconds give ~140 fills.
    EXPECT_GT(fills.load(), 50);
    EXPECT_GT(tickReached, 0u) << "the stream sent the song's events";
    EXPECT_EQ(fillAllocations.load(), 0);
    EXPECT_EQ(fillLocks.load(), 0);
}

}  // namespace

void testsupport::onAllocation() {
    if (insideFill) fillAllocations.fetch_add(1, std::memory_order_relaxed);
}

#if !defined(__SANITIZE_THREAD__)
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
    if (insideFill) fillLocks.fetch_add(1, std::memory_order_relaxed);
    MutexLock real = realMutexLock.load(std::memory_order_acquire);
    if (real == nullptr) {
        real = reinterpret_cast<MutexLock>(dlsym(RTLD_NEXT, "pthread_mutex_lock"));
        realMutexLock.store(real, std::memory_order_release);
    }
    return real(mutex);
}
#endif
