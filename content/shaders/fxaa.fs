
#version 430

// Reduced FXAA: five luma taps pick an edge direction, two blends along it.
#ifndef FXAA_REDUCE_MIN
#define FXAA_REDUCE_MIN (1.0 / 128.0)
#endif
#ifndef FXAA_REDUCE_MUL
#define FXAA_REDUCE_MUL (1.0 / 8.0)
#endif
#ifndef FXAA_SPAN_MAX
#define FXAA_SPAN_MAX 8.0
#endif

in vec2 fragCoord;  // pixels
out vec4 fragColor;

uniform sampler2D inTexture0;
uniform float iGlobalTime;
uniform vec2 iResolution;

const vec3 kLumaWeights = vec3(0.299, 0.587, 0.114);

void main() {
    vec2 inv = vec2(1.0 / iResolution.x, 1.0 / iResolution.y);
    vec2 uv = fragCoord * inv;

    float lNW = dot(texture(inTexture0, (fragCoord + vec2(-1.0, -1.0)) * inv).rgb, kLumaWeights);
    float lNE = dot(texture(inTexture0, (fragCoord + vec2(1.0, -1.0)) * inv).rgb, kLumaWeights);
    float lSW = dot(texture(inTexture0, (fragCoord + vec2(-1.0, 1.0)) * inv).rgb, kLumaWeights);
    float lSE = dot(texture(inTexture0, (fragCoord + vec2(1.0, 1.0)) * inv).rgb, kLumaWeights);
    float lM = dot(texture(inTexture0, uv).rgb, kLumaWeights);

    float lumaMin = min(lM, min(min(lNW, lNE), min(lSW, lSE)));
    float lumaMax = max(lM, max(max(lNW, lNE), max(lSW, lSE)));

    vec2 dir = vec2(-((lNW + lNE) - (lSW + lSE)), (lNW + lSW) - (lNE + lSE));
    float dirReduce =
        max((lNW + lNE + lSW + lSE) * (0.25 * FXAA_REDUCE_MUL), FXAA_REDUCE_MIN);
    float rcpDirMin = 1.0 / (min(abs(dir.x), abs(dir.y)) + dirReduce);
    dir = clamp(dir * rcpDirMin, vec2(-FXAA_SPAN_MAX), vec2(FXAA_SPAN_MAX)) * inv;

    vec3 rgbA = 0.5 * (texture(inTexture0, uv + dir * (1.0 / 3.0 - 0.5)).rgb +
                       texture(inTexture0, uv + dir * (2.0 / 3.0 - 0.5)).rgb);
    vec3 rgbB = rgbA * 0.5 + 0.25 * (texture(inTexture0, uv - 0.5 * dir).rgb +
                                     texture(inTexture0, uv + 0.5 * dir).rgb);
    float lumaB = dot(rgbB, kLumaWeights);

    vec3 result = (lumaB < lumaMin || lumaB > lumaMax) ? rgbA : rgbB;
    fragColor = vec4(result, 1.0);
}
