
#version 430

// Closing stage of the mountain scene: green and blue pushed outward from the centre (a slight
// colour fringe growing towards the edges) and faint scan lines.
in vec2 fragCoord;
out vec4 fragColor;

uniform sampler2D inTexture0;
uniform float iGlobalTime;

const float kFringe = 0.5;  // fixed fringe strength

void main() {
    vec2 uv = fragCoord;
    vec4 colour = texture(inTexture0, uv);
    // Outward direction times distance from the centre; written without the normalisation,
    // which has no direction at the exact centre.
    vec2 radial = uv - 0.5;
    colour.g = texture(inTexture0, uv + radial * (kFringe * 0.01)).g;
    colour.b = texture(inTexture0, uv + radial * (kFringe * 0.02)).b;
    colour.rgb *= 0.95 + 0.05 * clamp(sin(1000.0 * uv.y) + 0.8, 0.0, 1.0);
    fragColor = colour;
}
