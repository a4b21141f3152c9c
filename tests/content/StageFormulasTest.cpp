// The anti-aliasing stage on a slanted step edge and the mountain scene's
// closing stage on steep ramps, each against its formula evaluated on the
// CPU over the very input the GPU read (a pass-through, or a stage that
// shifted the wrong channel, fails).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "render/ShaderSources.h"
#include "tests/content/ContentTestSupport.h"

namespace contenttest {
namespace {

// Conversion factor between 8-bit levels and the 0-1 values that sample returns; the tests
// multiply by it to compare against the pictures read back.
constexpr double kByte = 255.0;
// Weights sum to 1, so luma of white is 1 and luma stays in 0-1 like the channels.
const double kLumaWeights[3] = {0.299, 0.587, 0.114};

// Three channels in 0-1; zero-initialized so an unwritten channel reads as black.
struct Rgb {
    double c[3] = {};
};

// GL_LINEAR with GL_REPEAT on an 8-bit picture, at 0-1 coordinates.
Rgb sample(const Picture& picture, double u, double v) {
    // Maps a 0-1 coordinate to the two neighbouring texels and the weight of the second. For t = 0
    // on 160 texels: texel = -0.5, base = -1, weight = 0.5, i0 = ((-1 % 160) + 160) % 160 = 159,
    // i1 = 0. The edge thus blends with the opposite side, as GL_REPEAT does. The double modulo is
    // needed because C++ % keeps the sign of a negative operand.
    auto axis = [](double t, int size, int& i0, int& i1, double& weight) {
        const double texel = t * size - 0.5;
        const double base = std::floor(texel);
        weight = texel - base;
        i0 = ((static_cast<int>(base) % size) + size) % size;
        i1 = (i0 + 1) % size;
    };
    int x0, x1, y0, y1;
    double wx, wy;
    axis(u, picture.width, x0, x1, wx);
    axis(v, picture.height, y0, y1, wy);
    Rgb out;
    for (int c = 0; c < 3; ++c) {
        // Bilinear blend: along x on row y0, then on row y1, then between the rows along y; the
        // division brings the 0-255 levels to 0-1.
        const double bottom = picture.at(x0, y0)[c] * (1 - wx) + picture.at(x1, y0)[c] * wx;
        const double top = picture.at(x0, y1)[c] * (1 - wx) + picture.at(x1, y1)[c] * wx;
        out.c[c] = (bottom * (1 - wy) + top * wy) / kByte;
    }
    return out;
}

double luma(const Rgb& rgb) {
    return rgb.c[0] * kLumaWeights[0] + rgb.c[1] * kLumaWeights[1] + rgb.c[2] * kLumaWeights[2];
}

// The reduced FXAA of the anti-aliasing stage at pixel (x, y).
Rgb fxaa(const Picture& in, int x, int y) {
    constexpr double kReduceMin = 1.0 / 128.0;
    constexpr double kReduceMul = 1.0 / 8.0;
    constexpr double kSpanMax = 8.0;
    const double invX = 1.0 / in.width;
    const double invY = 1.0 / in.height;
    const double px = x + 0.5;
    const double py = y + 0.5;
    auto at = [&](double u, double v) { return sample(in, u, v); };
    // Each corner sample lands exactly on a neighbour's texel centre, so its weights are 0 and it
    // reads that texel's value unblended.
    const double lNW = luma(at((px - 1) * invX, (py - 1) * invY));
    const double lNE = luma(at((px + 1) * invX, (py - 1) * invY));
    const double lSW = luma(at((px - 1) * invX, (py + 1) * invY));
    const double lSE = luma(at((px + 1) * invX, (py + 1) * invY));
    const double lM = luma(at(px * invX, py * invY));
    // The local luma range decides at the end between the narrow and the wide blend.
    const double lumaMin = std::min({lM, lNW, lNE, lSW, lSE});
    const double lumaMax = std::max({lM, lNW, lNE, lSW, lSE});
    // Direction along the edge, from the difference between the top and bottom pairs and between
    // the left and right pairs; a flat neighbourhood gives (0, 0) and no blur.
    double dirX = -((lNW + lNE) - (lSW + lSE));
    double dirY = (lNW + lSW) - (lNE + lSE);
    // A quarter of the corners' mean luma, times 1/8, never below 1/128. This keeps rcpDirMin
    // finite when a direction component is 0. With all corners black, reduce is 1/128 and
    // rcpDirMin at most 128.
    const double reduce = std::max((lNW + lNE + lSW + lSE) * (0.25 * kReduceMul), kReduceMin);
    const double rcpDirMin = 1.0 / (std::min(std::fabs(dirX), std::fabs(dirY)) + reduce);
    // Scaling by rcpDirMin makes the smaller component about 1 pixel. The span is clamped to 8
    // pixels each way, then converted to texture units.
    dirX = std::clamp(dirX * rcpDirMin, -kSpanMax, kSpanMax) * invX;
    dirY = std::clamp(dirY * rcpDirMin, -kSpanMax, kSpanMax) * invY;
    const double u = px * invX;
    const double v = py * invY;
    // Two taps at -1/6 and +1/6 of the direction, the narrow blend.
    const Rgb a1 = at(u + dirX * (1.0 / 3.0 - 0.5), v + dirY * (1.0 / 3.0 - 0.5));
    const Rgb a2 = at(u + dirX * (2.0 / 3.0 - 0.5), v + dirY * (2.0 / 3.0 - 0.5));
    const Rgb b1 = at(u - 0.5 * dirX, v - 0.5 * dirY);
    const Rgb b2 = at(u + 0.5 * dirX, v + 0.5 * dirY);
    Rgb rgbA, rgbB;
    for (int c = 0; c < 3; ++c) {
        rgbA.c[c] = 0.5 * (a1.c[c] + a2.c[c]);
        // The wide blend is half the narrow blend plus a quarter of each tap at ±1/2 of the
        // direction.
        rgbB.c[c] = rgbA.c[c] * 0.5 + 0.25 * (b1.c[c] + b2.c[c]);
    }
    const double lumaB = luma(rgbB);
    // If the wide blend's luma leaves the range of the five samples, it crossed another edge, so
    // the narrow blend is used instead.
    return (lumaB < lumaMin || lumaB > lumaMax) ? rgbA : rgbB;
}

// Where the GPU and the formula may part: 8-bit filter weights, and pixels
// whose luma test sits on the boundary.
constexpr double kTolerance = 3.0;
// Only the first test counts pixels beyond kTolerance; the second requires every pixel within it.
constexpr int kBoundaryPixelsAllowed = 3;

class StageFormulasTest : public ContentTest {};

TEST_F(StageFormulasTest, AntiAliasingBlendsASlantedEdgeAsItsFormulaSays) {
    // Orange right of a line of slope 2/3, blue left of it.
    const std::string key = "test/slanted-edge.fs";
    // The shader scales fragCoord to a 160 by 90 grid. It writes (1, 0.5, 0) where x > 1.5y + 20
    // and (0, 0, 1) elsewhere. At y = 90 the edge is at x = 155 of 160, so it crosses every row.
    qmgl::ShaderSources::global().set(key, R"(#version 430
in vec2 fragCoord;
out vec4 fragColor;
void main() {
    vec2 p = fragCoord * vec2(160.0, 90.0);
    float v = p.x > 1.5 * p.y + 20.0 ? 1.0 : 0.0;
    fragColor = vec4(v, 0.5 * v, 1.0 - v, 1.0);
}
)");
    PassChain chain(kWidth, kHeight, {sourceStage(key.c_str()), kFxaaStage});
    chain.drawAt(0.0);
    // The formula runs on the picture the first stage actually wrote, so how the GPU rasterized
    // the hard edge does not matter.
    const Picture input = chain.read(0);
    const Picture output = chain.result();
    int blended = 0;
    int outside = 0;
    double worst = 0.0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Rgb expected = fxaa(input, x, y);
            double error = 0.0;
            bool changes = false;
            for (int c = 0; c < 3; ++c) {
                const double want = expected.c[c] * kByte;
                error = std::max(error, std::fabs(output.at(x, y)[c] - want));
                // A pixel counts as blended when the formula moves any channel 8 or more levels
                // away from its input.
                changes = changes || std::fabs(want - input.at(x, y)[c]) >= 8.0;
            }
            if (changes) ++blended;
            if (error > kTolerance) ++outside;
            worst = std::max(worst, error);
        }
    }
    EXPECT_GT(blended, kHeight) << "the edge is blended along its whole length";
    // Pixels where the formula's luma comparison sits right at lumaMin or lumaMax may take the
    // other branch on the GPU; up to kBoundaryPixelsAllowed of them are tolerated.
    EXPECT_LE(outside, kBoundaryPixelsAllowed) << "largest difference " << worst << " levels";
}

TEST_F(StageFormulasTest, MountainPostShiftsGreenAndBlueOutwardAndKeepsRed) {
    // Grey rising steeply (8 levels a pixel) towards both side edges: the
    // shifts, up to 1.5 and 3 pixels there, show as tens of levels.
    constexpr int kRampWidth = 640;
    constexpr int kRampHeight = 4;
    // The channels move by this fraction of their offset from the centre. At the last pixel ru is
    // about 0.5, so green reads 0.0025 further out, about 1.6 of 640 pixels, and blue about 3.2.
    constexpr double kGreenShift = 0.5 * 0.01;
    constexpr double kBlueShift = 0.5 * 0.02;
    const std::string key = "test/edge-ramps.fs";
    // Grey is 1 at u = 0 and falls to 0 by u = 0.05, and rises from 0 at u = 0.95 to 1 at u = 1.
    // Each ramp spans 0.05 × 640 = 32 pixels, 1/32 of full scale a pixel, about 8 levels.
    qmgl::ShaderSources::global().set(key, R"(#version 430
in vec2 fragCoord;
out vec4 fragColor;
void main() {
    float u = fragCoord.x;
    float v = clamp((u - 0.95) * 20.0, 0.0, 1.0) + clamp((0.05 - u) * 20.0, 0.0, 1.0);
    fragColor = vec4(v, v, v, 1.0);
}
)");
    PassChain chain(kRampWidth, kRampHeight, {sourceStage(key.c_str()), kMountainPostStage});
    chain.drawAt(0.0);
    const Picture input = chain.read(0);
    const Picture output = chain.result();
    int shiftedPixels = 0;
    double worst = 0.0;
    for (int y = 0; y < kRampHeight; ++y) {
        for (int x = 0; x < kRampWidth; ++x) {
            const double u = (x + 0.5) / kRampWidth;
            const double v = (y + 0.5) / kRampHeight;
            // Scan-line factor between 0.95 and 1: sin(1000 v) + 0.8 clamped to 0-1. It varies by
            // row, which is why the rows are compared separately.
            const double scan = 0.95 + 0.05 * std::clamp(std::sin(1000.0 * v) + 0.8, 0.0, 1.0);
            const double ru = u - 0.5;
            const double rv = v - 0.5;
            // Red is read unshifted, and green and blue are read further from the centre along the
            // same ray. A stage that shifted the wrong channel disagrees here.
            const double red = sample(input, u, v).c[0];
            const double green = sample(input, u + ru * kGreenShift, v + rv * kGreenShift).c[1];
            const double blue = sample(input, u + ru * kBlueShift, v + rv * kBlueShift).c[2];
            const double want[3] = {red * scan * kByte, green * scan * kByte, blue * scan * kByte};
            for (int c = 0; c < 3; ++c) {
                worst = std::max(worst, std::fabs(output.at(x, y)[c] - want[c]));
            }
            // The input is grey, so red and blue can differ only where the blue shift reads a
            // different part of a ramp.
            if (std::fabs(blue - red) * kByte >= 2.0) ++shiftedPixels;
        }
    }
    // Both ramps (32 pixels each) on every row, less their flat ends.
    EXPECT_GT(shiftedPixels, 2 * kRampHeight * 24) << "the ramps show the shift";
    EXPECT_LE(worst, kTolerance) << "largest difference in levels";
}

}  // namespace
}  // namespace contenttest
