
#version 430
#extension GL_GOOGLE_include_directive : require

// Scene 1: glowing lava strokes float in front of a dark wall, settle onto it and sink in;
// their twins, 10 units to the side, are carved into the wall.
in vec2 fragCoord;
out vec4 fragColor;

uniform float iTime;
uniform vec2 iResolution;

const int kMaxSteps = 100;
const float kHitDistance = 0.01;
const float kFogDensity = 0.005;
const float kGlowStrength = 50.0;
const vec3 kGlowColour = vec3(1.0, 0.1, 0.0);
const vec3 kLightPosition = vec3(4.0, 0.0, 4.0);
const vec3 kEye = vec3(0.0, -2.0, 6.0);
const vec3 kTarget = vec3(0.0);
const vec3 kWorldUp = vec3(0.0, 1.0, 0.0);
// The carved copy of the strokes sits this far to the left of the glowing one.
const vec3 kCarveShift = vec3(10.0, 0.0, 0.0);

// Set once per pixel in main(): they depend on time only.
float sceneT;     // iTime mod 22
float riverZ;     // depth of the strokes' centre plane beyond 0.56

#include "pieces/noise.glsl"

#include "pieces/udRoundBox.glsl"

#include "pieces/sdCappedCylinder.glsl"

#include "pieces/lavaWall.glsl"

// Ring, stroke and hook, displaced by scrolling noise.
float river(vec3 p) {
    float n = noise((p.xy + vec2(sceneT, 0.0)) * 3.0);
    vec3 offset = vec3(0.5 * n, 0.0, 0.0);

    vec3 q = p.yxz + offset - vec3(0.0, 2.0, 0.56 + riverZ);
    q.y *= 0.7;
    float ring = length(vec2(length(q.xy) - 1.0, q.z)) - 0.01;

    float stroke = sdCappedCylinder(p + offset - vec3(-2.0, 0.4, 0.57 + riverZ), vec2(0.0, 0.7));

    q = p + offset - vec3(-1.0, -0.2, 0.56 + riverZ);
    float hook = length(vec2(length(q.xy) - 1.0, q.z)) - 0.02;
    if (q.y > 0.0) hook = max(hook, q.y);

    return min(ring, min(stroke, hook));
}

float map(vec3 p) { return max(wall(p), -river(p + kCarveShift)); }

#include "pieces/mapNormal.glsl"

#include "pieces/camera.glsl"

#include "pieces/fogStep.glsl"

void main() {
    sceneT = mod(iTime, 22.0);
    if (sceneT < 5.0) {
        riverZ = 1.05;
    } else if (sceneT < 14.0) {
        riverZ = 1.05 - smoothstep(5.0, 14.0, sceneT);
    } else if (sceneT < 18.0) {
        riverZ = 0.05;
    } else {
        riverZ = 0.05 * (1.0 - 8.0 * smoothstep(18.0, 22.0, sceneT));
    }

    float u = (2.0 * fragCoord.x - 1.0) * 16.0 / 9.0;
    float v = 2.0 * fragCoord.y - 1.0;
    vec3 rd = cameraRay(kEye, kTarget, kWorldUp, u, v);

    vec3 colour = vec3(0.5);
    float transmittance = 1.0;
    vec3 scattered = vec3(0.0);
    float t = 0.0;
    for (int i = 0; i < kMaxSteps; ++i) {
        vec3 p = kEye + t * rd;
        float d = map(p);
        float g = river(p);
        vec3 light = kGlowStrength * kGlowColour / (g * g);
        fogStep(kFogDensity, d, light, scattered, transmittance);
        if (d < kHitDistance || i == kMaxSteps - 1) {
            float diffuse = max(0.0, dot(normalize(kLightPosition - p), getNormal(p)));
            colour = vec3(0.01) * (0.75 + 0.25 * diffuse);
            colour = transmittance * colour + scattered;
            break;
        }
        t += d;
    }

    colour = colour / (colour + 1.0);
    fragColor = vec4(colour * (1.0 - smoothstep(21.0, 22.0, iTime)), 1.0);
}
