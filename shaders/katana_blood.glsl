// Blood on a katana blade, drawn as an overlay over the katana mesh. The blade is cut into bins
// along its model z from z_from (next to the collar) to z_to (just beyond the tip); each bin has
// an amount (0..1) and a wetness (1 fresh, 0 dry). Fresh blood is bright and glossy, dry blood
// dark and dull; thin blood lies in streaks along the blade and gathers toward the edge.
//
// BLOOD_BINS (the bins along the blade) and the blade's curve CURVE_Z2 and CURVE_Z3 come from
// the C++ side as defines.
uniform float z_from;
uniform float z_to;
uniform float amount[BLOOD_BINS];
uniform float wet[BLOOD_BINS];

float hash(vec2 p) {
  return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

void surface(inout Surface s) {
  const float LAST = float(BLOOD_BINS - 1);
  float f = (s.local.z - z_from) / (z_to - z_from) * LAST;
  // Only the blade between the collar and the tip carries blood.
  if (f < -0.5 || f > LAST + 0.5 || s.local.z > z_from + 0.005) {
    s.alpha = 0.0;
    return;
  }
  float fc = clamp(f, 0.0, LAST);
  int i0 = int(floor(fc));
  int i1 = min(i0 + 1, BLOOD_BINS - 1);
  float u = fc - float(i0);
  float a = mix(amount[i0], amount[i1], u);
  float w = mix(wet[i0], wet[i1], u);
  // Streaks run along the blade; blood gathers toward the cutting edge (-Y), measured from the
  // blade's curved centre line.
  float streak = hash(vec2(floor(s.local.y * 900.0), 0.0)) * 0.6 + 0.4 * hash(vec2(floor(s.local.z * 120.0), 3.0));
  float z = s.local.z;
  float edge = clamp(0.5 - (s.local.y + CURVE_Z2 * z * z + CURVE_Z3 * z * z * z) * 12.0, 0.0, 1.0);
  float cover = smoothstep(0.1, 0.55, a * (0.55 + 0.45 * edge) + 0.35 * a * (streak - 0.5));
  vec3 fresh = vec3(0.32, 0.005, 0.01);
  vec3 dry = vec3(0.07, 0.01, 0.008);
  s.albedo = mix(dry, fresh, w);
  s.roughness = mix(0.75, 0.12, w);
  s.metallic = 0.0;
  s.emission = vec3(0.0);
  s.alpha = cover * mix(0.85, 0.95, w);
}
