// The lava scenes' dark wall: a huge slab at z = 0 whose face the noise
// dents. Needs noise.glsl and udRoundBox.glsl before it.
float wall(vec3 p) {
    return udRoundBox(p + 0.02 * vec3(0.0, 0.0, noise(3.0 * p.xy + 1.3)), vec3(100.0, 100.0, 0.5),
                      0.1);
}
