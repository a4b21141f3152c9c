
#version 430

// Full-screen quad: fragCoord runs from 0 at the lower-left to 1 at the upper-right.
layout (location = 0) in vec3 position;
out vec2 fragCoord;

void main() {
    fragCoord = vec2((position.x + 1.0) / 2.0, (position.y + 1.0) / 2.0);
    gl_Position = vec4(position, 1.0);
}
