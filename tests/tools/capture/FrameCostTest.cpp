// The predicted cost of the show's frames, which cuts a video into parts of
// equal work: the scenes' order of cost, and its growth with the size.
#include "tools/capture/FrameCost.h"

#include <gtest/gtest.h>

namespace {

struct Size {
    int width, height;
};
constexpr Size kSizes[] = {{64, 36}, {160, 90}, {200, 100}, {320, 180}, {1280, 720}, {3840, 2160}};

TEST(FrameCostTest, TheMountainCostsMoreThanTheLavaBeforeItAtEverySize) {
    for (const Size size : kSizes) {
        const double lava = capture::predictedFrameCost(10.0, size.width, size.height);
        const double mountain = capture::predictedFrameCost(30.0, size.width, size.height);
        EXPECT_GT(lava, 0.0) << size.width;
        EXPECT_GT(mountain, 2 * lava) << size.width << "x" << size.height;
        // A frame at a scene's last instant still belongs to it.
        EXPECT_EQ(capture::predictedFrameCost(21.999, size.width, size.height), lava);
        EXPECT_EQ(capture::predictedFrameCost(22.0, size.width, size.height), mountain);
    }
}

TEST(FrameCostTest, MorePixelsCostMoreAndTimesPastTheEndCostAsTheLastScene) {
    for (const double seconds : {0.0, 30.0, 120.0, 170.0}) {
        double previous = 0.0;
        for (const Size size : kSizes) {
            const double cost = capture::predictedFrameCost(seconds, size.width, size.height);
            EXPECT_GT(cost, previous) << seconds << " s at " << size.width;
            previous = cost;
        }
    }
    EXPECT_EQ(capture::predictedFrameCost(500.0, 160, 90),
              capture::predictedFrameCost(170.0, 160, 90));
}

TEST(FrameCostTest, EveryFrameOfAVideoAtItsOwnTime) {
    // 21, 21.5, 22 and 22.5 s at 2 fps: two frames of the lava, two of the mountain.
    const std::vector<double> costs = capture::predictedFrameCosts(21.0, 2, 4, 160, 90);
    ASSERT_EQ(costs.size(), 4u);
    EXPECT_EQ(costs[0], costs[1]);
    EXPECT_EQ(costs[2], costs[3]);
    EXPECT_GT(costs[2], costs[1]);
}

}  // namespace
