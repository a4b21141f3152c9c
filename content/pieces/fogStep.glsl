// One step of the march through fog of the given density: the light scattered
// towards the eye along the step, dimmed by the fog already crossed, joins
// scattered, and the fog of the step dims what lies behind it.
void fogStep(float density, float d, vec3 light, inout vec3 scattered, inout float transmittance) {
    // The last step can end inside a surface (d < 0): it crosses no fog, and a negative
    // length would subtract light and leave stray dark or coloured pixels.
    float fog = exp(-density * max(d, 0.0));
    scattered += transmittance * light * (1.0 - fog);
    transmittance *= fog;
}
