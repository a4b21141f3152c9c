
#version 430
#extension GL_GOOGLE_include_directive : require

// Scene 3: two crosses of lava channels grow out of a dark wall, the second turned by 45
// degrees and ten seconds late, while the camera swings and climbs away.
in vec2 fragCoord;
out vec4 fragColor;

uniform float iTime;
uniform vec2 iResolution;

const int kMaxSteps = 100;
const float kHitDistance = 0.01;
const float kFogDensity = 0.005;
const vec3 kLightPosition = vec3(4.0, 0.0, 4.0);
const vec3 kWorldUp = vec3(0.0, 0.0, 1.0);
const float kTurn = 3.14 / 4.0;
// The turned cross starts this many seconds after the first.
const float kSecondCrossDelay = 10.0;

// Set once per pixel in main(): the channel box sizes depend on time only.
vec3 verticalBox0;    // first cross
vec3 horizontalBox0;
vec3 verticalBox1;    // turned cross
vec3 horizontalBox1;
mat2 turn;

#include "pieces/noise.glsl"

#include "pieces/sdBox.glsl"

#include "pieces/udRoundBox.glsl"

#include "pieces/lavaWall.glsl"

// Half sizes of the vertical and horizontal channel at channel time s.
void channelBoxes(float s, out vec3 vertical, out vec3 horizontal) {
    float k1 = smoothstep(2.0, 20.0, s);
    float k2 = smoothstep(8.0, 28.0, s);
    // Falling step from 1 at s = 20 to 0 at s = 30.
    float x = clamp((s - 30.0) / (20.0 - 30.0), 0.0, 1.0);
    float k3 = x * x * (3.0 - 2.0 * x);
    vertical = vec3(0.2 * mix(1.0, cos(s), k3), 25.0 * k1, 0.48);
    horizontal = vec3(0.2 * mix(1.0, sin(s), k3), 25.0 * k2, 0.48);
}

// One cross of channels; the noise scrolls with iTime whatever the channel time.
float lines(vec3 p, vec3 vertical, vec3 horizontal) {
    float n = noise((p.xy + vec2(iTime, 0.0)) * 3.0);
    vec3 offset = vec3(0.3 * sin(2.3 * p.y), 0.0, -0.1) + vec3(0.8 * n, 0.0, 0.0);
    return min(sdBox(p + offset, vertical), sdBox(p.yxz + offset, horizontal));
}

float river(vec3 p) {
    vec3 turned = vec3(turn * p.xy, p.z);
    return min(lines(p, verticalBox0, horizontalBox0), lines(turned, verticalBox1, horizontalBox1));
}

// Wall with the channels cut out.
float carved(vec3 p, float riverDistance) { return max(wall(p), -riverDistance); }

float map(vec3 p) { return carved(p, river(p)); }

#include "pieces/mapNormal.glsl"

#include "pieces/camera.glsl"

#include "pieces/fogStep.glsl"

void main() {
    float T = mod(iTime, 65.0);
    channelBoxes(T, verticalBox0, horizontalBox0);
    channelBoxes(T - kSecondCrossDelay, verticalBox1, horizontalBox1);
    turn = mat2(cos(kTurn), sin(kTurn), -sin(kTurn), cos(kTurn));

    float k = smoothstep(0.0, 0.05, T);
    float k2 = smoothstep(5.0, 33.0, T);
    float k4 = smoothstep(0.0, 5.0, T);
    float k5 = smoothstep(32.0, 36.0, T);
    vec3 eye = vec3(0.3 - cos(T), -8.0 - 5.0 * k2 + 6.0 * k5, 4.0 + 20.0 * k2);
    vec3 target = vec3(0.1 * k * sin(T), 0.0, 0.1 * k * sin(T));
    float glowStrength = 2.0 + 10.0 * k5;
    vec3 glowColour = vec3(1.0, 0.1 + 0.1 * (1.0 - k4) * (1.0 + sin(T)), 0.0);

    float u = (2.0 * fragCoord.x - 1.0) * 16.0 / 9.0;
    float v = 2.0 * fragCoord.y - 1.0;
    vec3 rd = cameraRay(eye, target, kWorldUp, u, v);

    vec3 colour = vec3(0.5);
    float transmittance = 1.0;
    vec3 scattered = vec3(0.0);
    float t = 0.0;
    for (int i = 0; i < kMaxSteps; ++i) {
        vec3 p = eye + t * rd;
        float g = river(p);
        // Rays stop on the lava as well as on the wall.
        float d = min(carved(p, g), g);
        vec3 light = glowStrength * glowColour / (g * g);
        fogStep(kFogDensity, d, light, scattered, transmittance);
        if (d < kHitDistance || i == kMaxSteps - 1) {
            float diffuse = max(0.0, dot(normalize(kLightPosition - p), getNormal(p)));
            colour = vec3(0.01) * (0.75 + 0.25 * diffuse);
            colour = transmittance * colour + scattered;
            float dis = length(g - p);
            colour *= 40.0 / (0.1 + 0.2 * dis + 0.04 * dis * dis);
            break;
        }
        t += d;
    }

    colour = colour / (colour + 1.0);
    // The rise over the first 2 s already makes the picture black at T <= 0.
    colour *= smoothstep(0.0, 2.0, T) * (1.0 - smoothstep(37.0, 40.0, T));
    fragColor = vec4(colour, 1.0);
}
