
#version 430

// Closing stage of the lava and outro scenes: fine horizontal scan lines.
in vec2 fragCoord;
out vec4 fragColor;

uniform sampler2D inTexture0;
uniform float iGlobalTime;
// Music timing slots; nothing feeds them yet, so they read 0 and are not used.
uniform float CHANNEL_11_SINCE;
uniform float CHANNEL_4_TO;
uniform float CHANNEL_4_TOTAL;

void main() {
    vec4 colour = texture(inTexture0, fragCoord);
    // Line count follows the 0-1 coordinate, not the pixel count.
    colour.rgb *= 0.9 + 0.1 * clamp(sin(fragCoord.y * 1000.0) + 0.8, 0.0, 1.0);
    fragColor = colour;
}
