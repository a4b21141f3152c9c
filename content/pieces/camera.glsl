// The camera: the direction of the ray through screen point (u, v) for an eye
// looking at target, upright to worldUp, with the screen one unit in front.
vec3 cameraRay(vec3 eye, vec3 target, vec3 worldUp, float u, float v) {
    vec3 dir = normalize(target - eye);
    vec3 right = normalize(cross(worldUp, dir));
    vec3 up = cross(dir, right);
    return normalize(dir + u * right + v * up);
}
