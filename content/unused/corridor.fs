
#version 440

// Brick corridor (kept with the show's sources; no pass draws it): the camera flies along a
// corridor with brick walls, a tiled floor and a grid roof, lit by glowing shapes hanging in
// volumetric fog. After 15 s the corridor starts to twist about its axis.
in vec2 fragCoord;
out vec4 fragColor;

uniform float iGlobalTime;
uniform sampler2D inTexture0;
uniform sampler2D inTexture1;
uniform sampler2D inTexture2;

uniform float CHANNEL_0_TIME_SINCE[41];
uniform float CHANNEL_1_TIME_SINCE[23];
uniform float CHANNEL_11_TIME_SINCE[28];
uniform float CHANNEL_12_TIME_SINCE[2];
uniform float CHANNEL_13_TIME_SINCE[1];
uniform float CHANNEL_0_TIME_TO[41];
uniform float CHANNEL_1_TIME_TO[23];
uniform float CHANNEL_11_TIME_TO[28];
uniform float CHANNEL_12_TIME_TO[2];
uniform float CHANNEL_13_TIME_TO[1];
uniform float CHANNEL_12_TOTAL;
uniform float CHANNEL_13_TOTAL;

const int kMaxSteps = 300;
const float kMaxDistance = 200.0;
const float kHitDistance = 0.005;
const float kFogDensity = 0.02;
const vec2 kHalfSize = vec2(2.0, 1.5);  // corridor half width and half height
const float kRoofHeight = 4.0;          // the grid roof opens onto a shaft this high
const float kSpeed = 2.0;               // camera units per second
const float kTwistStart = 15.0;
const float kTwistRate = 0.03;          // radians per unit of length once fully twisted
const float kLampSpacing = 10.0;
const vec3 kLampColour = vec3(1.0, 0.35, 0.1);

const float MAT_BRICK = 1.0;
const float MAT_TILE = 2.0;
const float MAT_ROOF = 3.0;
const float MAT_LAMP = 4.0;

// Set once per pixel in main().
float twist;
float lampPulse;

mat2 turn(float a) { return mat2(cos(a), sin(a), -sin(a), cos(a)); }

float sdBox(vec3 p, vec3 b) {
    vec3 d = abs(p) - b;
    return min(max(d.x, max(d.y, d.z)), 0.0) + length(max(d, 0.0));
}

float sdOctahedron(vec3 p, float s) { return (abs(p.x) + abs(p.y) + abs(p.z) - s) * 0.57735027; }

// Mortar depth of a running-bond brick wall: 0 on a brick, 1 in a joint.
float mortar(vec2 q) {
    vec2 brick = vec2(0.5, 0.25);
    float row = floor(q.y / brick.y);
    q.x += mod(row, 2.0) * brick.x * 0.5;
    vec2 f = mod(q, brick);
    vec2 edge = min(f, brick - f);
    return 1.0 - smoothstep(0.0, 0.02, min(edge.x, edge.y));
}

float tileJoint(vec2 q) {
    vec2 f = fract(q);
    vec2 edge = min(f, 1.0 - f);
    return 1.0 - smoothstep(0.0, 0.03, min(edge.x, edge.y));
}

// Corridor space: the cross-section turns along z once the twist has begun.
vec3 corridorSpace(vec3 p) { return vec3(turn(twist * p.z) * p.xy, p.z); }

float lamps(vec3 p) {
    vec3 q = p;
    q.z = mod(q.z, kLampSpacing) - kLampSpacing * 0.5;
    q.xz = turn(iGlobalTime) * q.xz;
    return sdOctahedron(q - vec3(0.0, 0.2 * sin(iGlobalTime + p.z), 0.0), 0.25);
}

// Distance (x) and material (y).
vec2 map(vec3 p) {
    vec3 c = corridorSpace(p);
    float walls = kHalfSize.x - abs(c.x) + 0.015 * mortar(vec2(c.z, c.y));
    vec2 result = vec2(walls, MAT_BRICK);
    float floorD = c.y + kHalfSize.y + 0.01 * tileJoint(c.xz);
    if (floorD < result.x) result = vec2(floorD, MAT_TILE);
    // Roof: a grid of beams under a closed shaft.
    vec2 cell = mod(c.xz, 1.0) - 0.5;
    float beams = max(abs(c.y - kHalfSize.y - 0.05) - 0.05, min(abs(cell.x), abs(cell.y)) - 0.06);
    float shaft = kRoofHeight - c.y;
    float roof = min(beams, shaft);
    if (roof < result.x) result = vec2(roof, MAT_ROOF);
    float lamp = lamps(c);
    if (lamp < result.x) result = vec2(lamp, MAT_LAMP);
    return result;
}

vec3 getNormal(vec3 p) {
    const vec2 e = vec2(0.005, 0.0);
    return normalize(vec3(map(p + e.xyy).x - map(p - e.xyy).x, map(p + e.yxy).x - map(p - e.yxy).x,
                          map(p + e.yyx).x - map(p - e.yyx).x));
}

vec3 materialColour(float material, vec3 p) {
    vec3 c = corridorSpace(p);
    if (material == MAT_BRICK) return mix(vec3(0.35, 0.12, 0.08), vec3(0.5), mortar(vec2(c.z, c.y)));
    if (material == MAT_TILE) return mix(vec3(0.3), vec3(0.05), tileJoint(c.xz));
    if (material == MAT_ROOF) return vec3(0.08);
    return kLampColour * 4.0;
}

void main() {
    float time = iGlobalTime;
    twist = kTwistRate * smoothstep(kTwistStart, kTwistStart + 10.0, time);
    // Lamps flash with the drum channel's notes.
    lampPulse = 1.0 + 2.0 * pow(0.995, CHANNEL_0_TIME_SINCE[0]);

    vec3 eye = vec3(0.3 * sin(0.4 * time), 0.2 * sin(0.3 * time), kSpeed * time);
    vec3 target = eye + vec3(0.0, 0.0, 1.0);
    vec3 dir = normalize(target - eye);
    vec3 right = normalize(cross(vec3(0.0, 1.0, 0.0), dir));
    vec3 up = cross(dir, right);
    float u = (2.0 * fragCoord.x - 1.0) * 16.0 / 9.0;
    float v = 2.0 * fragCoord.y - 1.0;
    vec3 rd = normalize(dir + u * right + v * up);

    float transmittance = 1.0;
    vec3 scattered = vec3(0.0);
    vec3 colour = vec3(0.0);
    float t = 0.0;
    for (int i = 0; i < kMaxSteps && t < kMaxDistance; ++i) {
        vec3 p = eye + t * rd;
        vec2 hit = map(p);
        float g = max(lamps(corridorSpace(p)), 0.001);
        vec3 light = lampPulse * kLampColour * 0.3 / (g * g);
        float fog = exp(-kFogDensity * hit.x);
        scattered += transmittance * light * (1.0 - fog);
        transmittance *= fog;
        if (hit.x < kHitDistance) {
            vec3 n = getNormal(p);
            // Nearest lamp lights the surface.
            vec3 lamp = vec3(0.0, 0.0, (floor(p.z / kLampSpacing) + 0.5) * kLampSpacing);
            vec3 toLamp = lamp - p;
            float lampDistance = length(toLamp);
            float diffuse = max(0.0, dot(n, toLamp / lampDistance));
            vec3 base = materialColour(hit.y, p);
            colour = base * (0.05 + lampPulse * diffuse * 6.0 / (1.0 + lampDistance * lampDistance));
            break;
        }
        t += hit.x * 0.8;
    }
    colour = transmittance * colour + scattered;
    colour = colour / (colour + 1.0);
    fragColor = vec4(pow(colour, vec3(0.8)) * smoothstep(0.0, 2.0, time), 1.0);
}
