// Distance to a box of half sizes b with edges rounded by r (not signed inside).
float udRoundBox(vec3 p, vec3 b, float r) { return length(max(abs(p) - b, 0.0)) - r; }
