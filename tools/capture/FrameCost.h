#pragma once
// What a frame of the show costs to draw, predicted from the scene its time
// falls in and the output size. The scenes differ several times over in
// cost, so parts of equal frames are far from parts of equal work; the
// prediction lets a video be cut into parts that take about as long.

#include <vector>

namespace capture {

// Predicted CPU milliseconds to draw and read back one frame at show time
// seconds, width x height, on Mesa's llvmpipe (bench_content's figures for
// each scene, interpolated by pixel count). Only the ratios matter for a cut.
double predictedFrameCost(double seconds, int width, int height);

// The predicted cost of each frame of a video: frame i shows from + i / fps.
std::vector<double> predictedFrameCosts(double from, int fps, int frames, int width, int height);

}  // namespace capture
