// Surface normal at p from central differences of the scene distance map,
// which must be declared before it.
vec3 getNormal(vec3 p) {
    const vec2 e = vec2(0.01, 0.0);
    return normalize(vec3(map(p + e.xyy) - map(p - e.xyy), map(p + e.yxy) - map(p - e.yxy),
                          map(p + e.yyx) - map(p - e.yyx)));
}
