// The lighter night sky for phones: the same gradient and moon, fewer and still stars, no time.

float night_hash(vec3 p) {
  p = fract(p * 0.3183099 + vec3(0.71, 0.113, 0.419));
  p *= 17.0;
  return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}

vec3 sky(vec3 dir) {
  float up = clamp(dir.y, -1.0, 1.0);
  vec3 zenith = vec3(0.004, 0.006, 0.018);
  vec3 horizon = vec3(0.028, 0.034, 0.06);
  vec3 below = vec3(0.006, 0.007, 0.012);
  // One curve with each half's ends and power: a software rasteriser works out both sides of a
  // choice for every pixel.
  bool above = up > 0.0;
  vec3 col = mix(horizon, above ? zenith : below, pow(abs(up), above ? 0.45 : 0.6));
  if (up > 0.05) {
    vec3 cell = floor(dir * 120.0);
    float h = night_hash(cell);
    float d = length(dir * 120.0 - cell - vec3(0.5));
    if (h > 0.975) col += vec3(0.8, 0.85, 1.0) * smoothstep(0.3, 0.0, d) * (h - 0.975) / 0.025;
  }
  if (u_sun_direction.w > 0.0) {
    float c = dot(dir, normalize(u_sun_direction.xyz));
    col = mix(col, vec3(2.5, 2.6, 2.8), smoothstep(0.99955, 0.99975, c));
    col += vec3(0.10, 0.12, 0.2) * pow(max(c, 0.0), 180.0);
  }
  return col;
}
