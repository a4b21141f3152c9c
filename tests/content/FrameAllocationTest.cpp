// Drawing the show's frames allocates nothing once every scene has drawn
// once: uniform locations are looked up when a program is built, values go
// into slots the passes already have, and the scene is found without building
// any list. Allocations are counted by replacing the global operator new; they
// count on every thread while a frame is drawn.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "tests/content/ContentTestSupport.h"
#include "tests/support/CountedNew.h"

namespace contenttest {
namespace {

std::atomic<bool> counting{false};
std::atomic<int> allocations{0};

// One time in every scene, so every pass has drawn once.
constexpr double kWarmUpSeconds[] = {12.0, 60.0, 120.0, 150.0};

// Show times across every scene, over both sides of each scene change and
// past the end, out of order so the scene changes back as well as forth.
constexpr double kCountedSeconds[] = {0.0,   12.5,  21.99, 22.0,  60.0,  98.99, 99.0, 120.0, 138.9,
                                      139.0, 150.0, 178.9, 179.0, 185.0, 61.0,  13.0, 121.0};

void drawAt(double seconds) {
    ShowContext::get().picture().draw(std::llround(seconds * kNanosecondsPerSecond));
}

class FrameAllocationTest : public ContentTest {};

TEST_F(FrameAllocationTest, CounterSeesAnAllocation) {
    // Without this the test below could pass with a hook that never runs.
    counting = true;
    auto* allocated = new int(1);
    counting = false;
    delete allocated;
    EXPECT_EQ(allocations.exchange(0), 1);
}

TEST_F(FrameAllocationTest, FramesAfterTheFirstAllocateNothing) {
    for (double seconds : kWarmUpSeconds) drawAt(seconds);
    for (double seconds : kCountedSeconds) {
        allocations = 0;
        counting = true;
        drawAt(seconds);
        counting = false;
        EXPECT_EQ(allocations.load(), 0) << "show time " << seconds;
    }
}

}  // namespace
}  // namespace contenttest

void testsupport::onAllocation() {
    if (contenttest::counting.load(std::memory_order_relaxed)) {
        contenttest::allocations.fetch_add(1, std::memory_order_relaxed);
    }
}
