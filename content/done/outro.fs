
#version 430
#extension GL_GOOGLE_include_directive : require

// Scene 4: a glowing eight-armed star spins down to rest in a dim pillared hall, flares,
// dissolves, and the picture fades to black.
in vec2 fragCoord;
out vec4 fragColor;

uniform float iTime;
uniform vec2 iResolution;

const int kMaxSteps = 200;
const float kHitDistance = 0.01;
const float kFogDensity = 0.005;
const float kBlend = 2.0;  // smooth-union width of the hall's parts
const vec3 kLightPosition = vec3(-4.0, 5.0, -4.0);
const vec3 kStarCentre = vec3(0.0, 3.0, 14.0);
const vec3 kStarColour = vec3(1.0, 0.1, 0.002);
const float kStarGlow = 40.0;
const vec3 kTarget = vec3(0.0);
const vec3 kWorldUp = vec3(0.0, 1.0, 0.0);

// Set once per pixel in main(): they depend on time only.
float sceneT;       // iTime mod 40
float noiseWeight;  // bar radius = 0.05 + noiseWeight * noise
mat2 armTurn0;      // the star's spin
mat2 armTurn1;      // the spin plus an eighth of a turn, for the diagonal arms

#include "pieces/noise.glsl"

#include "pieces/sdBox.glsl"

#include "pieces/udRoundBox.glsl"

#include "pieces/sdCappedCylinder.glsl"

float smin(float a, float b) {
    float h = clamp(0.5 + 0.5 * (b - a) / kBlend, 0.0, 1.0);
    return mix(b, a, h) - kBlend * h * (1.0 - h);
}

// Blend union of (distance, grey) pairs: the smooth minimum never exceeds either distance,
// so the pair closer to it is the nearer one.
vec2 sun(vec2 a, vec2 b) { return vec2(smin(a.x, b.x), a.x < b.x ? a.y : b.y); }

mat2 turn(float angle) { return mat2(cos(angle), sin(angle), -sin(angle), cos(angle)); }

// A vertical and a horizontal bar, thickened and later eaten away by scrolling noise.
float cros(vec3 p) {
    float n = noise((p.xy + vec2(iTime, 0.0)) * 3.0);
    vec2 size = vec2(0.05 + noiseWeight * n, 4.0);
    return min(sdCappedCylinder(p, size), sdCappedCylinder(p.zxy, size));
}

float symbol(vec3 p) {
    vec3 q = p - kStarCentre;
    return min(cros(vec3(armTurn0 * q.xy, q.z)), cros(vec3(armTurn1 * q.xy, q.z)));
}

vec2 hall(vec3 p) {
    vec2 shell = vec2(-udRoundBox(p - vec3(0.0, 1.0, 0.0), vec3(23.0, 5.0, 22.0), 5.0), 0.3);
    vec3 tableP = p - vec3(0.0, -7.0, 22.0);
    vec2 table = vec2(smin(sdBox(tableP, vec3(6.0, 3.0, 5.0)), sdBox(tableP, vec3(4.0, 4.0, 5.3))),
                      0.2);
    vec3 c = vec3(mod(p.x, 25.0) - 12.5, p.y, mod(p.z, 7.0) - 3.5);
    vec2 pillars = vec2(sdBox(c - vec3(0.0, -9.0, 0.0), vec3(0.5, 22.0, 0.5)), 0.2);
    vec3 g = mod(p, 3.0) - 1.5;
    vec2 floorBlocks = vec2(sdBox(vec3(g.x, p.y + 10.5, g.z), vec3(1.0)), 0.3);
    return sun(floorBlocks, sun(pillars, sun(table, shell)));
}

// Scene distance with the colour of the nearer part, and the star's distance alone.
float scene(vec3 p, out vec3 colour, out float star) {
    star = symbol(p);
    vec2 h = hall(p);
    if (star < h.x) {
        colour = kStarColour;
        return star;
    }
    colour = vec3(h.y);
    return h.x;
}

float sceneDistance(vec3 p) { return min(symbol(p), hall(p).x); }

vec3 getNormal(vec3 p) {
    const vec2 e = vec2(0.01, 0.0);
    return normalize(vec3(sceneDistance(p + e.xyy) - sceneDistance(p - e.xyy),
                          sceneDistance(p + e.yxy) - sceneDistance(p - e.yxy),
                          sceneDistance(p + e.yyx) - sceneDistance(p - e.yyx)));
}

#include "pieces/camera.glsl"

#include "pieces/fogStep.glsl"

void main() {
    sceneT = mod(iTime, 40.0);
    float flare = smoothstep(5.0, 6.0, sceneT);
    noiseWeight = 0.1 + 0.3 * flare - 2.0 * smoothstep(20.0, 37.0, sceneT);
    float spin = 0.3 * log(1.0 + pow(2.17, 15.0 - sceneT));
    armTurn0 = turn(spin);
    armTurn1 = armTurn0 * turn(3.14 / 4.0);

    vec3 eye = vec3(0.0, -1.9 + 0.8 * cos(iTime), -15.0);
    float u = (2.0 * fragCoord.x - 1.0) * 16.0 / 9.0;
    float v = 2.0 * fragCoord.y - 1.0;
    vec3 rd = cameraRay(eye, kTarget, kWorldUp, u, v);

    vec3 colour = vec3(0.0);
    float transmittance = 1.0;
    vec3 scattered = vec3(0.0);
    float t = 0.0;
    for (int i = 0; i < kMaxSteps; ++i) {
        vec3 p = eye + t * rd;
        float star;
        float d = scene(p, colour, star);
        vec3 light = kStarGlow * kStarColour / (star * star);
        fogStep(kFogDensity, d, light, scattered, transmittance);
        if (d < kHitDistance) {
            float diffuse = max(0.0, dot(normalize(kLightPosition - p), getNormal(p)));
            colour *= 0.4 + 0.5 * diffuse;
            colour = transmittance * colour + scattered;
            colour *= (1.0 + 5.0 * flare) / (0.01 + 0.4 * star + 0.03 * star * star);
            break;
        }
        // Half steps: the noisy bars are not exact distance fields.
        t += 0.5 * d;
    }

    colour = colour / (colour + 1.0);
    fragColor = vec4(colour * (smoothstep(0.0, 2.0, sceneT) - smoothstep(30.0, 40.0, sceneT)), 1.0);
}
