
#version 430

// Debug view of the music timing slots (kept with the show's sources; no pass draws it).
// Five bands, bottom to top: channels 0, 1, 11, 12 and 13. In each band every note slot gets
// a bar that jumps up when its note plays and decays (left half) and a bar for the time to its
// next note (right half). Two vertical markers step with the note totals of channels 12 and 13;
// the white bar in the middle widens with time.
in vec2 fragCoord;
out vec4 fragColor;

uniform float iGlobalTime;
uniform sampler2D image;  // bound by the debug pass, not read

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

const int kBands = 5;
const float kBandHeight = 1.0 / float(kBands);
const vec3 kBackground = vec3(0.2);
const vec3 kBandColours[kBands] = vec3[](vec3(1.0, 0.3, 0.2), vec3(0.3, 1.0, 0.3),
                                         vec3(0.3, 0.5, 1.0), vec3(1.0, 0.9, 0.2),
                                         vec3(0.9, 0.3, 1.0));
const float kMarkerHalfWidth = 0.003;

// Slot of a band with the given slot count under x.
int slotAt(float x, int slots) { return min(int(x * float(slots)), slots - 1); }

// Height of a decaying "since" bar (time since the slot's note, in ms).
float sinceHeight(float since) { return 0.05 * pow(0.995, since); }

// Height of a "to" bar (time to the slot's next note, in ms).
float toHeight(float to) { return 0.1 * to / 1000.0; }

float markerX(float total, float since) { return fract(0.1 * total - 0.1 * pow(0.995, since)); }

void main() {
    vec2 uv = fragCoord;
    vec3 colour = kBackground;

    int band = min(int(uv.y / kBandHeight), kBands - 1);
    float y = uv.y - float(band) * kBandHeight;
    float since = 0.0;
    float to = 0.0;
    int slots = 1;
    if (band == 0) {
        slots = 41;
        int i = slotAt(uv.x, slots);
        since = CHANNEL_0_TIME_SINCE[i];
        to = CHANNEL_0_TIME_TO[i];
    } else if (band == 1) {
        slots = 23;
        int i = slotAt(uv.x, slots);
        since = CHANNEL_1_TIME_SINCE[i];
        to = CHANNEL_1_TIME_TO[i];
    } else if (band == 2) {
        slots = 28;
        int i = slotAt(uv.x, slots);
        since = CHANNEL_11_TIME_SINCE[i];
        to = CHANNEL_11_TIME_TO[i];
    } else if (band == 3) {
        slots = 2;
        int i = slotAt(uv.x, slots);
        since = CHANNEL_12_TIME_SINCE[i];
        to = CHANNEL_12_TIME_TO[i];
    } else {
        since = CHANNEL_13_TIME_SINCE[0];
        to = CHANNEL_13_TIME_TO[0];
    }
    float inSlot = fract(uv.x * float(slots));
    float barHeight = inSlot < 0.5 ? sinceHeight(since) : toHeight(to);
    // A small gap keeps neighbouring bars apart.
    if (y < barHeight && abs(inSlot - 0.5) > 0.05) {
        colour = kBandColours[band] * (inSlot < 0.5 ? 1.0 : 0.6);
    }

    if (abs(uv.x - markerX(CHANNEL_12_TOTAL, CHANNEL_12_TIME_SINCE[0])) < kMarkerHalfWidth) {
        colour = kBandColours[3];
    }
    if (abs(uv.x - markerX(CHANNEL_13_TOTAL, CHANNEL_13_TIME_SINCE[0])) < kMarkerHalfWidth) {
        colour = kBandColours[4];
    }
    if (abs(uv.x - 0.5) < 0.01 * iGlobalTime && abs(uv.y - 0.5) < 0.005) colour = vec3(1.0);

    fragColor = vec4(colour, 1.0);
}
