
#version 430
#extension GL_GOOGLE_include_directive : require

// Height texture of the mountain scene: fractal value noise, mirrored about the centre in both
// axes so that it tiles without seams when sampled with repeat wrapping.
in vec2 fragCoord;
out vec4 fragColor;

const int kOctaves = 20;
const float kPersistence = 0.6;
const float kScale = 10.0;

#include "pieces/noise.glsl"

// Octave i is noise at (p + i) * 2^i weighted by g^i; the sum is normalised by the weights.
float noiseOctave(vec2 p, int n, float g) {
    float sum = 0.0;
    float weightSum = 0.0;
    float frequency = 1.0;
    float weight = 1.0;
    for (int i = 0; i < n; ++i) {
        sum += noise((p + float(i)) * frequency) * weight;
        weightSum += weight;
        frequency *= 2.0;
        weight *= g;
    }
    return sum / weightSum;
}

void main() {
    // uv = fragCoord with x > 0.5 turned into 1 - x (likewise y), worked out in whole pixels:
    // the interpolated fragCoord of mirrored pixels differs in the last bits, which the fine
    // octaves would turn into a visible asymmetry. gl_FragCoord is exact at pixel centres and
    // the ratio of the two gives the output size.
    vec2 size = floor(gl_FragCoord.xy / fragCoord + 0.5);
    vec2 uv = min(gl_FragCoord.xy, size - gl_FragCoord.xy) / size;
    float g = noiseOctave(kScale * uv, kOctaves, kPersistence);
    fragColor = vec4(g, g, g, 1.0);
}
