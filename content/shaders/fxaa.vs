
#version 430

// Full-screen quad for the anti-aliasing stage: fragCoord in pixels from the lower-left corner.
layout (location = 0) in vec3 position;
uniform vec2 iResolution;
out vec2 fragCoord;

void main() {
    fragCoord = vec2((position.x + 1.0) / 2.0 * iResolution.x,
                     (position.y + 1.0) / 2.0 * iResolution.y);
    gl_Position = vec4(position, 1.0);
}
