// The blood film on an arena's floor. The compute part advances the liquid: a height field of
// depths (mm, channel 0 of the film state) over the terrain, moved between neighbouring cells
// through virtual pipes whose outflows live in the flux image (x-, x+, y-, y+ in mm/s).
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
  float reserved;
  vec2 origin;
};

layout(rgba32f, binding = 0) uniform image2D film;
layout(rgba32f, binding = 1) uniform image2D flux;
layout(r32f, binding = 2) uniform image2D terrain;
struct Item { float x, y, depth, pad; };
layout(std430, binding = 3) buffer Items { Item items[]; };
struct Contact { vec4 ends; vec2 vel; float radius_cells; float slot; float feed; float dt; float radius; float pad; };
layout(std430, binding = 4) buffer Contacts { Contact contacts[]; };
layout(std430, binding = 5) buffer Loads { vec4 loads[]; };
layout(std430, binding = 7) buffer Spill { uint spill_count; uint spill_pad[3]; vec4 spills[]; };
layout(rgba32f, binding = 8) uniform image2D stains;
layout(rgba32f, binding = 11) uniform image2D next_stains;

const float WALL = 1000.0;
const float LEDGE = 0.1;  // a drop of this much (m) to a neighbour is a ledge the blood spills over
const int MAX_SPILL = 256;
const ivec2 WAYS[4] = ivec2[4](ivec2(-1, 0), ivec2(1, 0), ivec2(0, -1), ivec2(0, 1));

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
  imageStore(film, p, vec4(d, state.gba));
}

bool covered(ivec2 p, vec2 a, vec2 b, float r) {
  if (!inside(p) || ground(p) >= WALL) return false;
  vec2 centre = vec2(p) + 0.5;
  vec2 ab = b - a;
  float t = dot(ab, ab) > 0.0 ? clamp(dot(centre - a, ab) / dot(ab, ab), 0.0, 1.0) : 0.0;
  return length(centre - (a + t * ab)) <= r;
}

// Mode 3: contact `count` lays the blood its part shed this tick along its segment, evenly over
// the cells it covers (every invocation counts them, so exactly the feed is laid).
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
  vec4 state = imageLoad(film, p);
  float add = safe(c.feed * 0.4 / cells);
  imageStore(film, p, vec4(max(safe(state.r) + max(add, 0.0), 0.0), state.gba));
}

void main() {
  if (mode == 3) {
    lay(contacts[count]);
    return;
  }
  if (mode == 4) return;  // the parts carry no blood of their own along yet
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
  s.albedo = mix(vec3(0.32, 0.015, 0.02), vec3(0.12, 0.0, 0.005), smoothstep(0.5, 4.0, depth));
  s.alpha = wet * 0.92;
  s.roughness = 0.18;
  s.metallic = 0.0;
}
#endif
