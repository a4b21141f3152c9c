
#version 430
#extension GL_GOOGLE_include_directive : require

// Scene 2: flight over a ray-marched mountain range whose round towers light up one after
// another; heights come from the noise texture of the previous pass, light scatters in fog.
in vec2 fragCoord;
out vec4 fragColor;

uniform sampler2D inTexture0;  // mirrored fractal noise, red channel = height
uniform float iGlobalTime;

// Time marks, seconds of iGlobalTime.
const float PART_FLY = 10.0;
const float PART_BOTTOM = 18.0;
const float PART_SPIN = 28.0;
const float PART_LIGHT_UP = 43.0;
const float PART_FAR = 58.0;
const float PART_TRAVEL = 88.0;
// Only material there is; the surface shading does not depend on it.
const float MAT_MOUNTAIN = 1.0;

const int kMaxSteps = 1000;
const float kMaxDistance = 1000.0;
const float kHitDistance = 0.01;
const float kTowerSpacing = 400.0;  // towers and their lights repeat along x
const float kTowerBaseGrid = 50.0;  // towers stand on the height at this grid
const float kLightGrid = 40.0;      // lights hang above the height at this grid
const float kLightHeight = 33.0;
const float kLightStrength = 20000.0;
const vec3 kLightColour = vec3(1.0, 0.1, 0.0);
const float kFarTowers = -2500.0;   // beyond this the lights flicker as columns
const float kLastTower = -2800.0;   // beyond this no light
const vec3 kWorldUp = vec3(0.0, 1.0, 0.0);

// Set once per pixel in main(): they depend on time only.
float T;
float dawn;           // smoothstep(2, 8, T): lighting and fog glow fade in
float ambientGlow;    // constant fog glow
float lightTime;      // seconds since the lights started, T - PART_SPIN
float columnSway;     // how far the light columns swing out
float fogBoost;       // extra fog density at the end
float stepScale;      // slower march while flying low between the towers

float height(vec2 p) { return texture(inTexture0, p).r; }

#include "pieces/sdBox.glsl"

#include "pieces/sdCappedCylinder.glsl"

float smink(float a, float b, float k) {
    float h = clamp(0.5 + 0.5 * (b - a) / k, 0.0, 1.0);
    return mix(b, a, h) - k * h * (1.0 - h);
}

// A grid of square pyramids of side base.
float pyrField(vec2 p, float base, float slope) {
    vec2 m = mod(p, base);
    vec2 v = min(m, base - m);
    return min(v.x, v.y) * slope;
}

vec2 pModPolar(vec2 q, float n) {
    float angle = 2.0 * 3.14159265 / n;
    float a = atan(q.y, q.x) + angle / 2.0;
    a = mod(a, angle) - angle / 2.0;
    return length(q) * vec2(cos(a), sin(a));
}

float mountains(vec2 xz) {
    vec2 p = xz * 0.5;
    float h = 5.0 * height(p / 50.0) + 50.0 * height(p / 300.0) + 200.0 * height(p / 6000.0);
    return h + max(pyrField(p, 100.0, 1.3),
                   max(pyrField(p + 10.0, 90.0, 1.3), pyrField(p + 60.0, 110.0, 1.3)));
}

// Position along x relative to the nearest tower (towers stand at z = 0).
float towerCellX(float x) {
    return mod(x + kTowerSpacing / 2.0, kTowerSpacing) - kTowerSpacing / 2.0;
}

float tower(vec3 p, float cellX) {
    vec2 baseXZ = floor(p.xz / kTowerBaseGrid + 0.5) * kTowerBaseGrid;
    vec3 q = vec3(cellX, p.y - mountains(baseXZ), p.z);
    float body = sdCappedCylinder(q, vec2(7.0, 30.0));
    float crown = sdCappedCylinder(q - vec3(0.0, 31.0, 0.0), vec2(8.0, 3.0));
    crown = max(crown, -sdCappedCylinder(q - vec3(0.0, 30.0, 0.0), vec2(6.0, 20.0)));
    vec2 around = pModPolar(q.xz, 8.0);
    float notch = sdBox(vec3(around.x, q.y, around.y) - vec3(10.0, 33.0, 0.0), vec3(5.0, 2.0, 1.0));
    crown = max(crown, -notch);
    return min(body, crown);
}

float scene(vec3 p) {
    float d = 0.5 * (p.y - mountains(p.xz));
    float cellX = towerCellX(p.x);
    // Towers are built only near their bound, which keeps the march cheap elsewhere.
    if (sdBox(vec3(cellX, p.y - 150.0, p.z), vec3(15.0, 70.0, 15.0)) < 1.0) {
        d = smink(d, tower(p, cellX), 10.0);
    }
    return d;
}

// Light reaching p from the nearest tower light (and the fog glow); dis is the distance to the
// light, which also limits the march step.
vec3 evaluateLight(vec3 p, out float dis) {
    float cellX = towerCellX(p.x);
    vec2 grid = floor((p.xz + 10.0) / kLightGrid) * kLightGrid;
    dis = length(vec3(cellX, p.y - (mountains(grid) + kLightHeight), p.z));
    float strength = 0.0;
    if (T > PART_SPIN) {
        float q = lightTime + (p.x < kFarTowers ? 1.0 : 0.0);
        float cell = floor((p.x - 350.0) / kTowerSpacing);
        // Cell after cell, those at larger x first.
        strength = kLightStrength * smoothstep(2.0, 5.0, q + 5.0 * cell);
        if (T > PART_FAR && p.x < kFarTowers) {
            float y = p.y;
            float w = 0.7 * sin(y + 13.0 * T) + 1.5 * sin(0.5 * y + 10.0 * T) +
                      1.5 * sin(0.9 * y + 14.0 * T) + 2.5 * sin(0.4 * y + 8.0 * T);
            dis = min(dis, length(vec2(cellX - 2.0, p.z + w * columnSway)));
            strength *= 10.0;
        }
        if (p.x < kLastTower) strength = 0.0;
    }
    return kLightColour * strength / (dis * dis * dis) + vec3(0.8) * ambientGlow;
}

vec3 sceneNormal(vec3 p, float offset) {
    vec2 e = vec2(offset, 0.0);
    return normalize(vec3(scene(p + e.xyy) - scene(p - e.xyy), scene(p + e.yxy) - scene(p - e.yxy),
                          scene(p + e.yyx) - scene(p - e.yyx)));
}

void camera(out vec3 eye, out vec3 target) {
    if (T < PART_FLY) {
        eye = vec3(700.0 + 10.0 * T, 300.0, 1000.0);
        target = eye + vec3(1.0, -0.5, 0.0);
    } else if (T < PART_BOTTOM) {
        eye = vec3(400.0, 140.0 + 5.0 * (T - PART_FLY), 150.0);
        target = vec3(400.0, 200.0, 0.0);
    } else if (T < PART_SPIN) {
        eye = vec3(400.0 + 120.0 * cos(0.1 * T), 230.0, 120.0 * sin(0.1 * T));
        target = vec3(400.0, 200.0, 0.0);
    } else if (T < PART_LIGHT_UP) {
        float q = T - PART_SPIN;
        eye = vec3(450.0 + q, 230.0, 50.0 + q);
        target = vec3(400.0 - max(0.0, 10.0 * (q - 4.0)), 200.0, 0.0);
    } else if (T < PART_FAR) {
        float q = T - PART_SPIN;
        eye = vec3(-1800.0 - 2.0 * q, 280.0, 200.0 - 2.0 * q);
        target = vec3(-1500.0, 200.0, 0.0);
    } else {
        float r = T - PART_FAR;
        eye = vec3(-1800.0 - 50.0 * r, 280.0, 30.0);
        target = mix(eye + vec3(-1.0, -0.5, 0.0), vec3(-2800.0, 300.0, 0.0),
                     smoothstep(12.0, 35.0, r)) +
                 vec3(0.005 * sin(3.0 * r), 0.004 * sin(5.0 * r), 0.003 * sin(7.0 * r));
    }
}

#include "pieces/camera.glsl"

#include "pieces/fogStep.glsl"

void main() {
    T = iGlobalTime;
    dawn = smoothstep(2.0, 8.0, T);
    ambientGlow = T < PART_FLY ? dawn : 1.0;
    lightTime = T - PART_SPIN;
    columnSway = smoothstep(15.0, 17.0, T - PART_FAR);
    fogBoost = T > 73.0 ? 0.02 * (T - 73.0) : 0.0;
    stepScale = (T >= PART_FLY && T < PART_BOTTOM) ? 0.7 : 1.0;

    vec3 eye;
    vec3 target;
    camera(eye, target);
    float u = 2.0 * fragCoord.x - 1.0;
    float v = (2.0 * fragCoord.y - 1.0) * 9.0 / 16.0;  // wider view than the lava scenes
    vec3 rd = cameraRay(eye, target, kWorldUp, u, v);

    float transmittance = 1.0;
    vec3 scattered = vec3(0.0);
    float t = 0.0;
    vec3 p = eye;
    bool hit = false;
    for (int i = 0; i < kMaxSteps && t < kMaxDistance; ++i) {
        p = eye + t * rd;
        float d = scene(p);
        float density = 0.004 + 0.07 * (1.0 - smoothstep(100.0, 160.0, p.y)) + fogBoost;
        float dis;
        vec3 light = evaluateLight(p, dis);
        // Slow down near the lights so their glow is sampled finely.
        d = min(d, max(0.01, 0.25 * dis)) * stepScale;
        fogStep(density, d, light, scattered, transmittance);
        t += d;
        if (d < kHitDistance) {
            hit = true;
            break;
        }
    }

    vec3 colour = vec3(0.0);
    if (hit) {
        vec3 normal = sceneNormal(p, 0.1);
        vec3 coarse = sceneNormal(p, 1.0);
        vec3 base = mix(vec3(smoothstep(0.6, 0.9, normal.y) * 0.7), vec3(coarse.y), 0.2);
        float specWeight = normal.y;
        vec3 sun = -normalize(vec3(1.0, -0.2, 0.0));
        float diffuse = max(0.0, dot(sun, normal));
        if (T < PART_FLY) {
            diffuse *= dawn;
            specWeight *= dawn;
        }
        colour = 0.7 * base * (dawn + diffuse) +
                 specWeight * pow(max(0.0, dot(normalize(eye - p), reflect(-sun, normal))), 70.0);
    }
    colour = transmittance * colour + scattered;

    colour = colour / (colour + 1.0);
    if (T > 74.0) colour *= 1.0 - 0.5 * (T - 74.0);  // half brightness when the scene ends
    fragColor = vec4(colour, 0.0);
}
