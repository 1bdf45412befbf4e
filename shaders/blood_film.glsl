// The blood film on an arena's floor. The compute part advances the liquid: a height field of
// depths (mm, channel 0 of the film state) over the terrain, moved between neighbouring cells
// through virtual pipes whose outflows live in the flux image (x-, x+, y-, y+ in mm/s).
//
// The numbers the film's C++ side shares with it come as defines put before this text: WALL,
// ML_TO_MM, MAX_SPILL, MAX_SLOTS, MAX_STAINS, STAIN_G (texels a side of a face's square in a
// stain tile), STAIN_SLOTS_X (tiles along an atlas row) and WET_TILES.
#ifdef COMPUTE_STAGE
layout(local_size_x = 8, local_size_y = 8) in;

layout(std140, binding = 12) uniform Push {
  int mode;
  int n;
  int count;
  float dt;
  float flow;   // how fast a height difference drives the outflow (1/s)
  float damp;   // share of last step's outflow that carries over
  float stick;  // depth (mm) that clings to the floor and does not flow
  float dry;    // drying of thin films (mm/s) and of stains (per s)
  float cell;
  int region;  // flow passes: the corner cell of the region they cover, x | y << 16
  vec2 origin;
};

layout(rgba32f, binding = 0) uniform image2D film;
layout(rgba32f, binding = 1) uniform image2D flux;
layout(r32f, binding = 2) uniform image2D terrain;
struct Item { float x, y, depth, pad; };
layout(std430, binding = 3) buffer Items { Item items[]; };
struct Contact { vec4 ends; vec2 vel; float radius_cells; float slot; float feed; float dt; float radius; float pad; };
layout(std430, binding = 4) buffer Contacts { Contact contacts[]; };
// The blood a sliding part carries (ml), and what its contacts took up and laid down this step,
// counted in micro-ml so that contacts can add to them at once.
struct Load { float carried; uint picked; uint laid; float pad; };
layout(std430, binding = 5) buffer Loads { Load loads[]; };
layout(std430, binding = 7) buffer Spill { uint spill_count; uint spill_pad[3]; vec4 spills[]; };
layout(rgba32f, binding = 8) uniform image2D stains;
struct Soaker { vec4 rows[3]; vec4 half_slot; vec4 step; };
layout(std430, binding = 9) buffer Soakers { Soaker soakers[]; };
struct Flags { uint stained; float dip[6]; uint pad; };
layout(std430, binding = 10) buffer Stained { Flags flags[]; };
layout(rgba32f, binding = 11) uniform image2D next_stains;

const float LEDGE = 0.1;  // a drop of this much (m) to a neighbour is a ledge the blood spills over
const float MICRO = 1e6;     // load counters per ml
const float PICK = 4.0;      // share of the film under a sliding part it takes up, per second
const float LAY = 6.0;       // share of its load a sliding part lays down, per second
const float LOAD_MAX = 50.0; // ml a part can carry
const float REACH = 0.03;    // how far above the liquid's surface a face still soaks (m)
const float WET_MM = 1.0;    // film depth that soaks a face fully
const float SOAK = 2.5;      // stain gained per second fully in blood
const float HOLDS = 0.3;     // mm of liquid a face's area holds when fully stained
const ivec2 WAYS[4] = ivec2[4](ivec2(-1, 0), ivec2(1, 0), ivec2(0, -1), ivec2(0, 1));

// The second pass marks the columns and rows of tiles holding liquid or outflow in the spill
// header's spare words, which the CPU reads back to learn where the film is wet (WET_TILES tiles
// a side).
void mark_wet(ivec2 p) {
  int tile = (n + WET_TILES - 1) / WET_TILES;
  atomicOr(spill_pad[0], 1u << uint(p.x / tile));
  atomicOr(spill_pad[1], 1u << uint(p.y / tile));
}

float safe(float v) { return (isnan(v) || isinf(v)) ? 0.0 : v; }
bool inside(ivec2 p) { return p.x >= 0 && p.y >= 0 && p.x < n && p.y < n; }
float ground(ivec2 p) { return inside(p) ? imageLoad(terrain, p).r : WALL; }
float depth(ivec2 p) { return inside(p) ? imageLoad(film, p).r : 0.0; }

// Mode 1: the outflows of every cell from the surface heights (mm), limited to what can move.
void outflows(ivec2 p) {
  float g = ground(p);
  vec4 state = imageLoad(film, p);
  float d = safe(state.r);
  if (g >= WALL || d <= 0.0) {
    imageStore(flux, p, vec4(0.0));
    return;
  }
  float h = g * 1000.0 + d;
  vec4 old = imageLoad(flux, p);
  float f[4];
  float total = 0.0;
  for (int k = 0; k < 4; ++k) {
    ivec2 q = p + WAYS[k];
    float gq = ground(q);
    float out_k = 0.0;
    if (gq < WALL) {
      float dh = h - (gq * 1000.0 + depth(q));
      out_k = max(0.0, damp * safe(old[k]) + (1.0 - damp) * flow * dh);
      // never more than levels the two cells out
      out_k = min(out_k, max(dh, 0.0) * 0.2 / dt);
    }
    f[k] = out_k;
    total += out_k;
  }
  float movable = max(d - stick, 0.0);
  float scale = total * dt > movable && total > 0.0 ? movable / (total * dt) : 1.0;
  for (int k = 0; k < 4; ++k) {
    f[k] *= scale;
    if (f[k] > 0.0 && ground(p + WAYS[k]) < g - LEDGE) {
      uint i = atomicAdd(spill_count, 1u);
      if (i < uint(MAX_SPILL)) spills[i] = vec4(float(p.x), float(p.y), f[k], float(k));
    }
  }
  imageStore(flux, p, vec4(safe(f[0]), safe(f[1]), safe(f[2]), safe(f[3])));
}

// Mode 2: each cell gives its outflows and takes its neighbours' outflows towards it.
void settle(ivec2 p) {
  vec4 state = imageLoad(film, p);
  if (ground(p) >= WALL) return;
  vec4 out_f = imageLoad(flux, p);
  float d = safe(state.r) - (out_f.x + out_f.y + out_f.z + out_f.w) * dt;
  // what the neighbours send this way: x- neighbour sends x+, and so on
  if (inside(p + ivec2(-1, 0))) d += imageLoad(flux, p + ivec2(-1, 0)).y * dt;
  if (inside(p + ivec2(1, 0))) d += imageLoad(flux, p + ivec2(1, 0)).x * dt;
  if (inside(p + ivec2(0, -1))) d += imageLoad(flux, p + ivec2(0, -1)).w * dt;
  if (inside(p + ivec2(0, 1))) d += imageLoad(flux, p + ivec2(0, 1)).z * dt;
  if (d < stick) d -= dry * dt;  // thin films dry away
  d = max(safe(d), 0.0);
  if (d > 0.0 || any(notEqual(out_f, vec4(0.0)))) mark_wet(p);
  imageStore(film, p, vec4(d, state.gba));
}

bool covered(ivec2 p, vec2 a, vec2 b, float r) {
  if (!inside(p) || ground(p) >= WALL) return false;
  vec2 centre = vec2(p) + 0.5;
  vec2 ab = b - a;
  float t = dot(ab, ab) > 0.0 ? clamp(dot(centre - a, ab) / dot(ab, ab), 0.0, 1.0) : 0.0;
  return length(centre - (a + t * ab)) <= r;
}

// Mode 3: contact `count` takes up a share of the film it covers into its slot's load and lays
// the blood its part shed this tick and a share of what it carries, evenly over the cells it
// covers (every invocation counts them, so exactly that much is laid).
void lay(Contact c) {
  vec2 a = c.ends.xy, b = c.ends.zw;
  float r = max(c.radius_cells, 0.75);
  ivec2 base = ivec2(floor(min(a, b) - vec2(r + 1.5)));
  ivec2 span = ivec2(ceil(abs(a - b) + vec2(2.0 * r + 3.0)));
  ivec2 p = base + ivec2(gl_GlobalInvocationID.xy);
  if (any(greaterThanEqual(ivec2(gl_GlobalInvocationID.xy), span)) || !covered(p, a, b, r)) return;
  float cells = 0.0;
  for (int y = 0; y < span.y; ++y)
    for (int x = 0; x < span.x; ++x) cells += covered(base + ivec2(x, y), a, b, r) ? 1.0 : 0.0;
  cells = max(cells, 1.0);
  int slot = int(c.slot);
  bool owned = slot >= 0 && slot < MAX_SLOTS;
  float step_dt = clamp(safe(c.dt), 0.0, 0.1);
  vec4 state = imageLoad(film, p);
  float d = max(safe(state.r), 0.0);
  float take = owned ? d * min(PICK * step_dt, 1.0) : 0.0;
  float give = owned ? max(safe(loads[slot].carried), 0.0) * min(LAY * step_dt, 1.0) / cells : 0.0;
  float feed = max(safe(c.feed), 0.0) / cells;
  if (owned) {
    atomicAdd(loads[slot].picked, uint(take / ML_TO_MM * MICRO + 0.5));
    atomicAdd(loads[slot].laid, uint(give * MICRO + 0.5));
  }
  imageStore(film, p, vec4(max(safe(d - take + (feed + give) * ML_TO_MM), 0.0), state.gba));
}

// Mode 4: each smear slot's load takes what its contacts took up and gave away this step.
void carry(int i) {
  if (i >= count || i >= MAX_SLOTS) return;
  float carried = safe(loads[i].carried) + (float(loads[i].picked) - float(loads[i].laid)) / MICRO;
  loads[i].carried = clamp(safe(carried), 0.0, LOAD_MAX);
  loads[i].picked = 0u;
  loads[i].laid = 0u;
}

// A point of face `f` of a box: texel (u, v) of the face's square, in the box's frame.
vec3 face_point(int f, vec2 uv, vec3 h) {
  vec2 t = (uv + 0.5) / (0.5 * float(STAIN_G)) - 1.0;  // -1..1 across the face
  if (f < 2) return vec3(t.x * h.x, f == 0 ? h.y : -h.y, t.y * h.z);
  if (f < 4) return vec3(f == 2 ? h.x : -h.x, t.x * h.y, t.y * h.z);
  return vec3(t.x * h.x, t.y * h.y, f == 4 ? h.z : -h.z);
}

vec3 to_world(Soaker s, vec3 p) {
  return vec3(dot(s.rows[0].xyz, p) + s.rows[0].w, dot(s.rows[1].xyz, p) + s.rows[1].w,
              dot(s.rows[2].xyz, p) + s.rows[2].w);
}

// How wet the film keeps a point: 0 when it is over no liquid or above its surface by more than
// REACH, up to 1 in a film WET_MM deep.
float wetness(vec3 w, out ivec2 c) {
  c = ivec2(floor((w.xz - origin) / cell));
  float g = ground(c);
  if (g >= WALL) return 0.0;
  float d = max(safe(depth(c)), 0.0);
  if (d <= 0.0 || w.y > g + d * 0.001 + REACH || w.y < g - 0.3) return 0.0;
  return clamp(d / WET_MM, 0.0, 1.0);
}

// Mode 5: soaker z soaks the texels of its tile: each texel's point on the box takes blood from
// the film cell under it into the stain atlas; each face's corner texel writes the face's dip.
void soak() {
  int k = int(gl_WorkGroupID.z);
  if (k >= count) return;
  ivec2 t = ivec2(gl_GlobalInvocationID.xy);
  if (t.x >= 3 * STAIN_G || t.y >= 2 * STAIN_G) return;
  Soaker s = soakers[k];
  int signed_slot = int(s.half_slot.w);
  int slot = abs(signed_slot) - 1;
  if (slot < 0 || slot >= MAX_STAINS) return;
  vec3 h = max(s.half_slot.xyz, vec3(0.0));
  float step_dt = clamp(safe(s.step.x), 0.0, 0.5);
  int f = t.x / STAIN_G + 3 * (t.y / STAIN_G);
  ivec2 uv = t % STAIN_G;
  ivec2 texel = ivec2((slot % STAIN_SLOTS_X) * 3 * STAIN_G, (slot / STAIN_SLOTS_X) * 2 * STAIN_G) + t;
  vec4 old = signed_slot < 0 ? vec4(0.0) : imageLoad(stains, texel);
  ivec2 c;
  float wet = wetness(to_world(s, face_point(f, vec2(uv), h)), c);
  float amount = max(safe(old.r), 0.0);
  float gain = min(wet * SOAK * step_dt, 1.0 - min(amount, 1.0));
  if (gain > 0.0) {
    // The liquid the texel's share of the face takes up leaves the film cell under it.
    vec2 side = f < 2 ? h.xz : (f < 4 ? h.yz : h.xy);
    float area = 4.0 * side.x * side.y / float(STAIN_G * STAIN_G);
    float take = gain * area * HOLDS / (cell * cell);
    vec4 state = imageLoad(film, c);
    imageStore(film, c, vec4(max(safe(state.r) - take, 0.0), state.gba));
    if (gain > 1e-4) atomicOr(flags[slot].stained, 1u);
  }
  imageStore(stains, texel, vec4(min(amount + max(gain, 0.0), 1.0), old.gba));
  if (uv == ivec2(0)) {
    float dip = 0.0;
    for (int v = 0; v < STAIN_G; ++v)
      for (int u = 0; u < STAIN_G; ++u) dip += wetness(to_world(s, face_point(f, vec2(u, v), h)), c);
    flags[slot].dip[f] = dip / float(STAIN_G * STAIN_G);
  }
}

void main() {
  if (mode == 3) {
    lay(contacts[count]);
    return;
  }
  if (mode == 4) {
    carry(int(gl_WorkGroupID.x * 64u + gl_LocalInvocationIndex));
    return;
  }
  if (mode == 5) {
    soak();
    return;
  }
  if (mode == 0) {
    // lists run 64 to a group: one item per invocation, each on its own cell
    int i = int(gl_WorkGroupID.x * 64u + gl_LocalInvocationIndex);
    if (i >= count) return;
    ivec2 c = ivec2(items[i].x, items[i].y);
    if (!inside(c)) return;
    vec4 state = imageLoad(film, c);
    imageStore(film, c, vec4(max(safe(state.r + items[i].depth), 0.0), state.gba));
    return;
  }
  ivec2 p = ivec2(gl_GlobalInvocationID.xy);
  if (mode == 6 || mode == 7) {
    if (p.x >= imageSize(stains).x || p.y >= imageSize(stains).y) return;
    if (mode == 6) {
      vec4 s = imageLoad(stains, p);
      imageStore(next_stains, p, vec4(max(safe(s.r) * (1.0 - dry * dt), 0.0), s.gba));
    } else {
      imageStore(stains, p, imageLoad(next_stains, p));
    }
    return;
  }
  p += ivec2(region & 0xffff, region >> 16);
  if (!inside(p)) return;
  if (mode == 1) outflows(p);
  else if (mode == 2) settle(p);
}
#endif

#ifndef COMPUTE_STAGE
// The surface drawn by the film's copies of the floor and block meshes: the liquid depth of the
// cell under each point, as wet dark red over the floor, on the cell's own floor height only.
uniform sampler2D film;
uniform sampler2D terrain;
uniform vec2 origin;
uniform float cell;
uniform int n;

void vertex(inout vec3 position, inout vec3 normal) {
  position += normal * 0.002;  // just over the floor it copies
}

void surface(inout Surface s) {
  vec2 uv = (s.world.xz - origin) / (cell * float(n));
  float depth = 0.0;
  if (uv.x >= 0.0 && uv.y >= 0.0 && uv.x < 1.0 && uv.y < 1.0 && s.normal.y > 0.5) {
    float ground = texture(terrain, uv).r;
    if (abs(s.world.y - ground) < 0.05) depth = max(texture(film, uv).r, 0.0);
  }
  float wet = smoothstep(0.02, 0.4, depth);
#ifdef FRAGMENT_STAGE
  if (wet <= 0.0) discard;  // dry floor: nothing to blend, and no lighting to pay for
#endif
  s.albedo = mix(vec3(0.32, 0.015, 0.02), vec3(0.12, 0.0, 0.005), smoothstep(0.5, 4.0, depth));
  s.alpha = wet * 0.92;
  s.roughness = 0.18;
  s.metallic = 0.0;
}
#endif
