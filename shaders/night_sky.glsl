// The night sky: a deep blue gradient with a faint haze at the horizon, twinkling stars and the
// moon, drawn where the first directional light (the moon light) comes from.

float night_hash(vec3 p) {
  p = fract(p * 0.3183099 + vec3(0.71, 0.113, 0.419));
  p *= 17.0;
  return fract(p.x * p.y * p.z * (p.x + p.y + p.z));
}

// Stars on a grid of cells in direction space: at most one per cell, a few percent of cells lit.
float night_stars(vec3 dir, float cells) {
  vec3 p = dir * cells;
  vec3 cell = floor(p);
  float h = night_hash(cell);
  if (h < 0.965) return 0.0;
  vec3 centre = cell + vec3(0.5) + (vec3(night_hash(cell + 1.7), night_hash(cell + 3.1), night_hash(cell + 5.3)) - 0.5) * 0.6;
  float d = length(p - centre);
  float twinkle = 0.75 + 0.25 * sin(TIME * (1.5 + 3.0 * h) + h * 40.0);
  return smoothstep(0.16, 0.0, d) * (h - 0.965) / 0.035 * twinkle;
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
  if (up > 0.0) {
    float fade = smoothstep(0.02, 0.25, up);
    col += vec3(0.8, 0.85, 1.0) * night_stars(dir, 160.0) * fade * 1.4;
  }
  if (u_sun_direction.w > 0.0) {
    vec3 moon = normalize(u_sun_direction.xyz);
    float c = dot(dir, moon);
#ifndef SKY_AWAY_FROM_SUN
    // The disc, inside SUN_REGION_COS of the moon light (where the renderer draws this part).
    float disc = smoothstep(0.99955, 0.99975, c);
    // A few darker seas on the disc.
    vec3 side = normalize(cross(moon, vec3(0.0, 1.0, 0.0)) + vec3(1e-4));
    vec3 lift = cross(side, moon);
    vec2 q = vec2(dot(dir, side), dot(dir, lift)) * 45.0;
    float seas = 0.82 + 0.18 * sin(q.x * 1.7 + 0.4) * sin(q.y * 2.3 - 0.8);
    col = mix(col, vec3(2.6, 2.7, 2.9) * seas, disc);
#endif
    col += vec3(0.10, 0.12, 0.2) * pow(max(c, 0.0), 180.0) + vec3(0.03, 0.035, 0.06) * pow(max(c, 0.0), 12.0);
  }
  return col;
}
