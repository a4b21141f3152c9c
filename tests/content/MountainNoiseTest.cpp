// The mountain scene's height texture is mirrored about its centre in both
// axes, so that sampling it with repeat wrapping shows no seams.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "tests/content/ContentTestSupport.h"

namespace contenttest {
namespace {

constexpr int kOpaque = 255;
// Clearly not flat: a constant picture would be symmetric too.
constexpr int kMinimumHeightRange = 64;

struct TextureSize {
    int width;
    int height;
};

// Test names and failure messages show the size, not its bytes.
void PrintTo(const TextureSize& size, std::ostream* out) {
    *out << size.width << "x" << size.height;
}

class MountainNoiseTest : public ContentTest, public ::testing::WithParamInterface<TextureSize> {};

TEST_P(MountainNoiseTest, MirroredBitForBitInXAndY) {
    const int w = GetParam().width;
    const int h = GetParam().height;
    PassChain chain(w, h, {kNoiseStage});
    chain.drawAt(0.0);
    const Picture noise = chain.result();
    int mismatches = 0;
    int lowest = kOpaque;
    int highest = 0;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = noise.at(x, y);
            const uint8_t* mirrorX = noise.at(w - 1 - x, y);
            const uint8_t* mirrorY = noise.at(x, h - 1 - y);
            const bool symmetric = std::equal(p, p + 4, mirrorX) && std::equal(p, p + 4, mirrorY);
            if (!symmetric && mismatches++ == 0) {
                ADD_FAILURE() << "first asymmetric pixel (" << x << ", " << y << "): " << int(p[0])
                              << " vs mirrored in x " << int(mirrorX[0]) << ", in y "
                              << int(mirrorY[0]);
            }
            EXPECT_TRUE(p[0] == p[1] && p[1] == p[2] && p[3] == kOpaque)
                << "grey and opaque at (" << x << ", " << y << ")";
            lowest = std::min<int>(lowest, p[0]);
            highest = std::max<int>(highest, p[0]);
        }
    }
    EXPECT_EQ(mismatches, 0) << "asymmetric pixels of " << w * h;
    EXPECT_GE(highest - lowest, kMinimumHeightRange) << "the texture must carry heights";
}

// Even and odd sizes (an odd size has a centre row and column mapping onto
// themselves), and the show's default output size.
INSTANTIATE_TEST_SUITE_P(Sizes, MountainNoiseTest,
                         ::testing::Values(TextureSize{kWidth, kHeight},
                                           TextureSize{kWidth + 1, kHeight + 1},
                                           TextureSize{1920, 1080}),
                         [](const auto& info) {
                             return std::to_string(info.param.width) + "x" +
                                    std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace contenttest
