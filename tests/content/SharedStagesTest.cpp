// The anti-aliasing stage that follows every scene and the scan-line stage
// that closes scenes 1, 3 and 4, drawn on flat inputs whose answer is known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>

#include "tests/content/ContentTestSupport.h"

namespace contenttest {
namespace {

constexpr int kOpaque = 255;

struct FlatColour {
    const char* name;
    float r;
    float g;
    float b;
    float a;
};

// Test names and failure messages show the row's name, not its bytes.
void PrintTo(const FlatColour& colour, std::ostream* out) {
    *out << colour.name;
}

std::string addFlatSource(const FlatColour& colour) {
    std::string key = std::string("test/flat-") + colour.name + ".fs";
    addFlatColourStage(key, colour.r, colour.g, colour.b, colour.a);
    return key;
}

class FxaaFlatInputTest : public ContentTest, public ::testing::WithParamInterface<FlatColour> {};

// With no luma difference the edge direction is 0 and both blends read the
// centre texel, so every pixel keeps its colour; alpha is always made opaque.
TEST_P(FxaaFlatInputTest, ColourPassesUnchangedAndAlphaBecomesOpaque) {
    const std::string source = addFlatSource(GetParam());
    PassChain chain(kWidth, kHeight, {sourceStage(source.c_str()), kFxaaStage});
    chain.drawAt(0.0);
    const Picture input = chain.read(0);
    const Picture output = chain.result();
    int changed = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* in = input.at(x, y);
            const uint8_t* out = output.at(x, y);
            const bool same = std::equal(in, in + 3, out) && out[3] == kOpaque;
            if (!same && changed++ == 0) {
                ADD_FAILURE() << "first changed pixel (" << x << ", " << y << "): in " << int(in[0])
                              << "," << int(in[1]) << "," << int(in[2]) << "," << int(in[3])
                              << " out " << int(out[0]) << "," << int(out[1]) << "," << int(out[2])
                              << "," << int(out[3]);
            }
        }
    }
    EXPECT_EQ(changed, 0) << "pixels changed of " << kWidth * kHeight;
}

INSTANTIATE_TEST_SUITE_P(Colours, FxaaFlatInputTest,
                         ::testing::Values(FlatColour{"mid", 0.3f, 0.6f, 0.2f, 0.5f},
                                           FlatColour{"black", 0.0f, 0.0f, 0.0f, 0.0f},
                                           FlatColour{"white", 1.0f, 1.0f, 1.0f, 0.25f}),
                         [](const auto& info) { return std::string(info.param.name); });

// Tall enough to cross the scan-line pattern (about 159 periods over the
// height) at many phases.
constexpr int kScanWidth = 4;
constexpr int kScanHeight = 360;
constexpr double kScanFrequency = 1000.0;
constexpr double kFloor = 0.9;
constexpr double kLift = 0.8;
constexpr int kHalfAlpha = 128;

double scanFactor(double uvY) {
    return kFloor + (1.0 - kFloor) * std::clamp(std::sin(uvY * kScanFrequency) + kLift, 0.0, 1.0);
}

class ScanLineTest : public ContentTest {};

// Each row is scaled by 0.9 + 0.1 clamp(sin(1000 y) + 0.8, 0, 1) of its 0-1
// coordinate y; the input's alpha passes through.
TEST_F(ScanLineTest, WhiteInputRowsFollowTheScanLineFactor) {
    const std::string source = addFlatSource({"half-alpha-white", 1.0f, 1.0f, 1.0f, 0.5f});
    PassChain chain(kScanWidth, kScanHeight, {sourceStage(source.c_str()), kPostStage});
    chain.drawAt(0.0);
    const Picture output = chain.result();
    int darkest = kOpaque;
    int brightest = 0;
    for (int y = 0; y < kScanHeight; ++y) {
        const double uvY = (y + 0.5) / kScanHeight;
        const double expected = kOpaque * scanFactor(uvY);
        for (int x = 0; x < kScanWidth; ++x) {
            const uint8_t* p = output.at(x, y);
            for (int c = 0; c < 3; ++c) {
                ASSERT_NEAR(p[c], expected, 1.0) << "row " << y << " (y = " << uvY << ")";
            }
            ASSERT_EQ(p[3], kHalfAlpha) << "row " << y << ": the input's alpha is kept";
        }
        darkest = std::min<int>(darkest, output.at(0, y)[0]);
        brightest = std::max<int>(brightest, output.at(0, y)[0]);
    }
    EXPECT_EQ(brightest, kOpaque) << "rows where sin(1000 y) >= 0.2 keep their colour";
    EXPECT_LE(darkest, std::ceil(kOpaque * kFloor)) << "rows near sin = -1 are darkened to 90 %";
}

}  // namespace
}  // namespace contenttest
