// Blood soaked into a body part, drawn as an overlay over the part's own meshes: the stain
// amount of the atlas texel under each point of the part's block box, one square of STAIN_G x
// STAIN_G texels per face (STAIN_G comes from the film's C++ side as a define).
uniform sampler2D stains;
uniform vec2 slot;       // corner texel of the part's tile: 3 x 2 face squares
uniform mat4 to_box;     // from the mesh's own frame into the box's frame
uniform vec3 half_size;  // the box's half extents
uniform int hidden;      // x-ray is on: the stains give way to the organs
uniform vec3 base_color;

void surface(inout Surface s) {
  // Unstained texels and x-ray draw nothing, and pay for no lighting.
  if (hidden != 0) {
    s.alpha = 0.0;
#ifdef FRAGMENT_STAGE
    discard;
#endif
    return;
  }
  vec3 q = (to_box * vec4(s.local, 1.0)).xyz / max(half_size, vec3(1e-4));
  vec3 a = abs(q);
  // Faces: +y, -y, +x, -x, +z, -z; each face's square runs along its first and second axes.
  int face;
  vec2 uv;
  if (a.y >= a.x && a.y >= a.z) {
    face = q.y > 0.0 ? 0 : 1;
    uv = q.xz;
  } else if (a.x >= a.z) {
    face = q.x > 0.0 ? 2 : 3;
    uv = q.yz;
  } else {
    face = q.z > 0.0 ? 4 : 5;
    uv = q.xy;
  }
  ivec2 t = clamp(ivec2(floor((uv * 0.5 + 0.5) * float(STAIN_G))), ivec2(0), ivec2(STAIN_G - 1));
  ivec2 texel = ivec2(slot) + ivec2((face % 3) * STAIN_G, (face / 3) * STAIN_G) + t;
  float amount = max(texelFetch(stains, texel, 0).r, 0.0);
#ifdef FRAGMENT_STAGE
  if (amount <= 0.02) discard;
#endif
  vec3 blood = mix(vec3(0.36, 0.02, 0.025), vec3(0.14, 0.005, 0.008), smoothstep(0.3, 1.0, amount));
  // Cloth and skin show a little through a thin stain.
  s.albedo = dot(base_color, vec3(1.0)) > 0.0 ? mix(base_color * blood * 2.0, blood, 0.8) : blood;
  s.alpha = smoothstep(0.02, 0.5, amount) * 0.9;
  s.roughness = mix(0.7, 0.3, smoothstep(0.2, 1.0, amount));
  s.metallic = 0.0;
}
