/*
 * Holds the GLSL bodies of the scene, shadow, sky, tone mapping and interface programs as plain
 * text, and splices custom code into them. FRAME carries the uniform block and helpers that the
 * scene and sky texts call, so it has to stand before them in an assembled program, after the
 * lines that define PI and the array sizes. Its std140 layout fixes each member's offset by order,
 * so moving a member means moving it in the CPU's copy too. Variants come from preprocessor names:
 * a vertex and a fragment text that are linked together need the same ones, or their inputs and
 * outputs no longer match.
 */
#include "platform/render/gl/gl_shader_sources.h"

#include <string_view>

// MAX_CASCADES and MAX_LOCAL_SHADOWS are GlFrameUniforms' own, defined in every program's header.
const char* const GlShaderSources::FRAME = R"GLSL(
layout(std140) uniform Frame {
  mat4 u_view;
  mat4 u_projection;
  mat4 u_view_projection;
  mat4 u_inv_view_projection;
  vec4 u_camera_position;   // xyz, w: time in seconds
  vec4 u_sky_top;           // linear, times the sky energy
  vec4 u_sky_horizon;
  vec4 u_ground_horizon;
  vec4 u_ground_bottom;
  vec4 u_ambient_up;        // irradiance from the sky facing up, times the ambient energy
  vec4 u_ambient_side;
  vec4 u_ambient_down;
  vec4 u_background;        // linear clear colour, w: 1 when the sky is the background
  vec4 u_sun_direction;     // xyz toward the light, w: 1 when there is a sun
  vec4 u_sun_color;         // linear colour times energy, w: shadow opacity (0: no shadow)
  vec4 u_sun_shadow;        // x cascades, y tan of the angular size, z max distance, w fade start
  vec4 u_sun_disc;          // x cos of the disc radius, y 1 when drawn
  vec4 u_cascade_far;       // view depth where each cascade ends
  mat4 u_cascade_matrix[MAX_CASCADES];  // world to shadow map (0..1 in x, y and depth)
  vec4 u_cascade_texel[MAX_CASCADES];   // x texel size (m), y depth range (m), z texel size (uv)
  vec4 u_light_count;       // x local lights (in the light clusters), y their shadow layers, z spots among them
  vec4 u_cluster_grid;      // x tiles across, y tiles up, z depth slices, w tile size in pixels
  vec4 u_cluster_depth;     // x 1 / depth of the first slice, y slices per unit of log depth
  vec4 u_fog;               // linear colour, w density per metre (0: no fog)
  vec4 u_fog_params;        // x how much of the fog covers the sky
  vec4 u_screen;            // x 1 with occlusion, y 1 with indirect light, zw 1 / render size
  mat4 u_local_shadow_matrix[MAX_LOCAL_SHADOWS];
  vec4 u_decal_grid;        // as u_cluster_grid, its xy the tiles of u_decal_reach (the table holds those)
  vec4 u_decal_depth;       // as u_cluster_depth, for the decal clusters; w: the layers they reach (a whole number)
  vec4 u_decal_reach;       // the screen rectangle of the clusters decals reach: x0, y0, x1, y1 (pixels)
  vec4 u_first_light[4];    // the nearest local light as GlLightClusters::Light (with one alone: the light)
};

vec3 apply_fog(vec3 c, float dist) {
  if (u_fog.w <= 0.0) return c;
  return mix(c, u_fog.rgb, 1.0 - exp(-u_fog.w * dist));
}

// Seconds since the renderer started, for custom programs.
#define TIME u_camera_position.w

// What a custom program may change before lighting.
struct Surface {
  vec3 albedo;
  float alpha;
  float roughness;
  float metallic;
  vec3 emission;
  vec3 normal;    // world space, unit
  vec3 world;     // world position
  vec2 uv;
  vec2 uv2;
  vec4 color;     // vertex colour, linear
  vec3 local;     // position in the mesh's own space
};

vec3 srgb_to_linear(vec3 c) {
  return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}

// The procedural sky: zenith to horizon above, horizon to nadir below. One curve with the
// half's constants rather than a branch per half: a software rasteriser would run both.
vec3 sky_color(vec3 dir) {
  float v_angle = acos(clamp(dir.y, -1.0, 1.0));
  bool up = dir.y >= 0.0;
  float c = up ? 1.0 - v_angle / (PI * 0.5) : (v_angle - PI * 0.5) / (PI * 0.5);
  float t = clamp(1.0 - pow(1.0 - c, up ? 1.0 / 0.15 : 1.0 / 0.02), 0.0, 1.0);
  return up ? mix(u_sky_horizon.rgb, u_sky_top.rgb, t) : mix(u_ground_horizon.rgb, u_ground_bottom.rgb, t);
}

float pow5(float x) {
  float x2 = x * x;
  return x2 * x2 * x;
}
)GLSL";

// The three instance rows are the upper rows of an affine matrix, so each dot product yields one
// world coordinate: a row (2, 0, 0, 5) takes x = 1 to 7. The cross products build the cofactor
// matrix. For a scale of (2, 1, 1) they give the diagonal (1, 2, 2), which turns the normal (1, 1,
// 0) into (1, 2, 0), still at right angles to the stretched edge (2, -1, 0). The result is not of
// unit length; the fragment stage normalises it. v_local is taken after vertex() has run, so it
// follows any displacement made there.
const char* const GlShaderSources::SCENE_VERTEX = R"GLSL(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 3) in vec4 a_color;
layout(location = 4) in vec2 a_uv;
layout(location = 5) in vec2 a_uv2;
layout(location = 6) in vec4 i_row0;
layout(location = 7) in vec4 i_row1;
layout(location = 8) in vec4 i_row2;
layout(location = 9) in vec4 i_color;  // linear; white for instances without a colour
out vec3 v_world;
#ifdef FLAT_NORMAL
flat out vec3 v_normal;  // the provoking vertex's: its triangle's face
#else
out vec3 v_normal;
#endif
flat out vec4 v_instance_color;
// Only what the variant reads is passed on: every output costs setup per triangle.
#if defined(VERTEX_COLOR) || defined(CUSTOM)
out vec4 v_color;
#endif
#if defined(CUSTOM) || (defined(ALBEDO_TEXTURE) && !defined(TRIPLANAR))
out vec2 v_uv;
#endif
#ifdef CUSTOM
out vec2 v_uv2;
out vec3 v_local;
#endif
invariant gl_Position;  // the depth pre-pass must land on the same depths
#ifdef CUSTOM_VERTEX
CUSTOM_SOURCE
#endif
void main() {
  vec3 pos = a_position;
  vec3 nrm = a_normal;
#ifdef CUSTOM_VERTEX
  vertex(pos, nrm);
#endif
  vec4 p = vec4(pos, 1.0);
  vec3 world = vec3(dot(i_row0, p), dot(i_row1, p), dot(i_row2, p));
  v_world = world;
  v_instance_color = i_color;
#if !defined(UNSHADED) || !defined(NO_DECALS)
  // Normals go through the cofactor matrix, right under any scale. Unshaded surfaces need them
  // only for the decals' normal fade.
  vec3 m0 = vec3(i_row0.x, i_row1.x, i_row2.x);
  vec3 m1 = vec3(i_row0.y, i_row1.y, i_row2.y);
  vec3 m2 = vec3(i_row0.z, i_row1.z, i_row2.z);
  v_normal = mat3(cross(m1, m2), cross(m2, m0), cross(m0, m1)) * nrm;
#else
  v_normal = nrm;
#endif
#if defined(VERTEX_COLOR) || defined(CUSTOM)
  v_color = vec4(srgb_to_linear(a_color.rgb), a_color.a);
#endif
#if defined(CUSTOM) || (defined(ALBEDO_TEXTURE) && !defined(TRIPLANAR))
  v_uv = a_uv;
#endif
#ifdef CUSTOM
  v_uv2 = a_uv2;
  v_local = pos;
#endif
  gl_Position = u_view_projection * vec4(world, 1.0);
}
)GLSL";

// main() fills the Surface in a fixed order: material, texture and vertex colour, then surface(),
// then the decals, so marks blend over the albedo that custom code leaves. Lighting and emission
// follow, and fog comes last. Lights are found by cluster: in a grid of 16 by 9 tiles, slice 2 and
// tile (3, 4) give entry (2 * 9 + 4) * 16 + 3 = 355. A direction.w below -1.5, which no cosine
// reaches, marks an omni light. Local light falls smoothly to zero at its range: half way there
// the window is (1 - 0.0625) squared, about 0.88, before the distance power.
const char* const GlShaderSources::SCENE_FRAGMENT = R"GLSL(
in vec3 v_world;
#ifdef FLAT_NORMAL
flat in vec3 v_normal;
#else
in vec3 v_normal;
#endif
// Scene programs take a colour per instance; programs with vertex stages of their own do not.
#ifdef INSTANCE_COLOR
flat in vec4 v_instance_color;
#else
const vec4 v_instance_color = vec4(1.0);
#endif
#if defined(VERTEX_COLOR) || defined(CUSTOM)
in vec4 v_color;
#else
const vec4 v_color = vec4(1.0);
#endif
#if defined(CUSTOM) || (defined(ALBEDO_TEXTURE) && !defined(TRIPLANAR))
in vec2 v_uv;
#else
const vec2 v_uv = vec2(0.0);
#endif
#ifdef CUSTOM
in vec2 v_uv2;
in vec3 v_local;
#else
const vec2 v_uv2 = vec2(0.0);
const vec3 v_local = vec3(0.0);
#endif
out vec4 o_color;
uniform vec4 u_albedo;      // linear colour and alpha
uniform vec4 u_material;    // x roughness, y metallic
uniform vec3 u_emission;    // linear, times energy
uniform vec3 u_uv_scale;
uniform sampler2D u_albedo_texture;
uniform sampler2DArrayShadow u_sun_shadow_map;
uniform sampler2DArray u_sun_depth_map;
uniform sampler2DArrayShadow u_local_shadow_map;
uniform samplerBuffer u_light_data;      // four texels per light, as GlLightClusters::Light
uniform usamplerBuffer u_light_clusters; // per cluster: first index, count
uniform usamplerBuffer u_light_indices;
uniform sampler2D u_ao_map;              // rgb indirect light, a ambient occlusion
uniform float u_screen_fx;          // 1 when this surface lies in the depth the effects saw
#ifndef NO_DECALS
uniform samplerBuffer u_decal_data;      // GlDecalClusters::TEXELS texels per decal
uniform usamplerBuffer u_decal_cells;    // per cluster (first << 8) | count, then the entries
uniform sampler2DArray u_decal_atlas;
uniform int u_layers;                    // render layers of the instances drawn
#endif

#ifdef CUSTOM
CUSTOM_SOURCE
#endif

// Filter taps on the unit disc, the same for every pixel, so that neighbouring pixels agree and a
// penumbra ramps smoothly instead of breaking into grain: a sunflower spiral, whose points
// spread evenly along any direction across an edge, so that with each tap filtered over 2x2
// texels the ramp has no steps while the taps lie within about two texels of each other.
const vec2 SHADOW_DISC[8] = vec2[](vec2(0.250, 0.000), vec2(-0.319, 0.292), vec2(0.049, -0.557),
                                   vec2(0.402, 0.525), vec2(-0.739, -0.131), vec2(0.700, -0.445),
                                   vec2(-0.234, 0.870), vec2(-0.446, -0.859));
// Where the blocker search looks: a ring turned against the filter's taps.
const vec2 BLOCKER_RING[4] = vec2[](vec2(0.924, 0.383), vec2(-0.383, 0.924), vec2(-0.924, -0.383),
                                    vec2(0.383, -0.924));

float sun_shadow(vec3 world, vec3 n, float ndotl) {
  if (u_sun_color.w <= 0.0) return 1.0;
  float depth = -(u_view * vec4(world, 1.0)).z;
  if (depth > u_sun_shadow.z) return 1.0;
  int cascades = int(u_sun_shadow.x);
  int c = cascades - 1;
  for (int i = 0; i < cascades; ++i) {
    if (depth < u_cascade_far[i]) { c = i; break; }
  }
  vec4 texel = u_cascade_texel[c];
  // Offset along the normal by about a texel, more at grazing light: no acne, little peter-panning.
  vec3 offset_pos = world + n * texel.x * (1.0 + 1.5 * (1.0 - ndotl));
  vec3 sc = (u_cascade_matrix[c] * vec4(offset_pos, 1.0)).xyz;
  float bias = texel.x * 0.5 / texel.y;
#if defined(HARD_SUN_SHADOW)
  // One filtered tap: an edge about a texel wide, whatever the light's size.
  float lit = texture(u_sun_shadow_map, vec4(sc.xy, float(c), sc.z - bias));
#elif defined(LIGHT_SUN_SHADOW)
  // Four filtered taps on a ring a texel and a half wide, without the blocker search: a
  // penumbra of fixed width, at a third of the samples.
  float lit = 0.0;
  for (int i = 0; i < 4; ++i)
    lit += texture(u_sun_shadow_map, vec4(sc.xy + BLOCKER_RING[i] * (1.5 * texel.z), float(c), sc.z - bias));
  lit *= 0.25;
#else
  // Blocker search: how far the casters lie above the receiver widens the penumbra.
  float search = texel.z * 6.0;
  float blockers = 0.0, blocker_depth = 0.0;
  for (int i = 0; i < 4; ++i) {
    float d = texture(u_sun_depth_map, vec3(sc.xy + BLOCKER_RING[i] * search, float(c))).r;
    float hit = step(d, sc.z - bias);
    blockers += hit;
    blocker_depth += d * hit;
  }
  float gap_m = max(sc.z - blocker_depth / max(blockers, 1.0), 0.0) * texel.y;
  float radius = (blockers > 0.0 ? clamp(gap_m * u_sun_shadow.y / texel.x, 1.5, 7.0) : 1.5) * texel.z;
  // Eight filtered taps, each comparing a 2x2 block of texels.
  float lit = 0.0;
  for (int i = 0; i < 8; ++i)
    lit += texture(u_sun_shadow_map, vec4(sc.xy + SHADOW_DISC[i] * radius, float(c), sc.z - bias));
  lit *= 0.125;
#endif
  float fade = clamp((depth - u_sun_shadow.w) / max(u_sun_shadow.z - u_sun_shadow.w, 0.001), 0.0, 1.0);
  return mix(1.0, lit, u_sun_color.w * (1.0 - fade));
}

float local_shadow(vec4 params, float cone, vec3 world, vec3 n, vec3 to_light, float dist) {
  int base = int(params.y);
  if (base < 0) return 1.0;
  int layer = base;
  if (cone < -1.5) {
    // Omni lights keep six faces: +X, -X, +Y, -Y, +Z, -Z as seen from the light.
    vec3 d = -to_light;
    vec3 a = abs(d);
    if (a.x >= a.y && a.x >= a.z) layer += d.x > 0.0 ? 0 : 1;
    else if (a.y >= a.z) layer += d.y > 0.0 ? 2 : 3;
    else layer += d.z > 0.0 ? 4 : 5;
  }
  vec3 p = world + n * (0.01 + 0.01 * dist);
  vec4 sc = u_local_shadow_matrix[layer] * vec4(p, 1.0);
  sc.xyz /= sc.w;
  // Four filtered taps a texel apart: a smooth edge about three texels wide.
  float lit = 0.0;
  for (int i = 0; i < 4; ++i)
    lit += texture(u_local_shadow_map,
                   vec4(sc.xy + BLOCKER_RING[i] * (1.5 / 1024.0), float(layer), sc.z - 0.0005));
  lit *= 0.25;
  return mix(1.0, lit, params.z);
}

// What the lighting of one point shares between all the lights that reach it: worked out once,
// not again for each light of the loop (the compiler does not hoist it out of the loop).
struct LitPoint {
  vec3 n;
  vec3 v;
  float ndv;
  float a2;       // roughness to the fourth
  float k;        // the geometry term's remapped roughness
  float g_view;   // the geometry term's view half
  vec3 f0;
};

LitPoint lit_point(Surface s, vec3 n, vec3 v) {
  LitPoint p;
  p.n = n;
  p.v = v;
  p.ndv = max(dot(n, v), 1e-4);
  float a = max(s.roughness * s.roughness, 0.002);
  p.a2 = a * a;
  p.k = (s.roughness + 1.0) * (s.roughness + 1.0) / 8.0;
  p.g_view = p.ndv / (p.ndv * (1.0 - p.k) + p.k);
  p.f0 = mix(vec3(0.04), s.albedo, s.metallic);
  return p;
}

vec3 brdf_at(LitPoint p, vec3 l, Surface s, vec3 radiance) {
  float ndl = dot(p.n, l);
  if (ndl <= 0.0) return vec3(0.0);
  vec3 h = normalize(p.v + l);
  float ndh = max(dot(p.n, h), 0.0);
  float vdh = max(dot(p.v, h), 0.0);
  float dd = ndh * ndh * (p.a2 - 1.0) + 1.0;
  float D = p.a2 / (PI * dd * dd);
  float G = p.g_view * (ndl / (ndl * (1.0 - p.k) + p.k));
  vec3 F = p.f0 + (1.0 - p.f0) * pow5(1.0 - vdh);
  vec3 spec = F * (D * G / (4.0 * p.ndv * ndl + 1e-4));
  vec3 kd = (1.0 - F) * (1.0 - s.metallic);
  // Light energy 1 lights a white matte surface facing it to 1.
  return (kd * s.albedo + spec * PI) * radiance * ndl;
}

vec3 brdf(vec3 n, vec3 v, vec3 l, Surface s, vec3 radiance) {
  return brdf_at(lit_point(s, n, v), l, s, radiance);
}

vec3 ambient_irradiance(vec3 n) {
  return n.y >= 0.0 ? mix(u_ambient_side.rgb, u_ambient_up.rgb, n.y)
                    : mix(u_ambient_side.rgb, u_ambient_down.rgb, -n.y);
}

#if !defined(NO_LOCAL_LIGHTS) || !defined(NO_DECALS)
// The depth slice of a cluster grid (x: 1 / depth of the first slice, y: slices per unit of the
// logarithm): the float's bits read as its logarithm, as the CPU sorts them. Pixel coordinates
// map to tiles by a multiply too; a vector integer division costs a software rasteriser one
// scalar division a pixel.
const int ONE_BITS = 1065353216;        // the bits of 1.0
const float MANTISSA_STEP = 8388608.0;  // 2^23: one unit of the exponent in the bits
int cluster_slice(float depth, vec4 params, float slices) {
  float x = depth * params.x;
  int s = int(float(floatBitsToInt(x) - ONE_BITS) * (params.y * (1.0 / MANTISSA_STEP))) + 1;
  return x >= 1.0 ? clamp(s, 0, int(slices) - 1) : 0;
}
#endif

#ifndef NO_LOCAL_LIGHTS
// What one omni or spot light (its four texels, as GlLightClusters::Light) adds to a surface.
vec3 local_light_at(vec4 position, vec4 light_color, vec4 direction, vec4 params, Surface s, LitPoint p) {
  vec3 to_light = position.xyz - s.world;
  float dist = length(to_light);
  float range = position.w;
  if (dist >= range) return vec3(0.0);
  // One division for the three components: a software rasteriser divides each on its own.
  vec3 l = to_light * (1.0 / max(dist, 1e-4));
  float nd = dist / range;
  nd *= nd;
  nd *= nd;
  float att = max(1.0 - nd, 0.0);
  att *= att;
  att *= pow(max(dist, 1e-4), -light_color.w);
  float cone = direction.w;
#ifndef NO_SPOT_LIGHTS
  if (cone > -1.5) {
    float scos = max(dot(-l, direction.xyz), cone);
    float rim = max(1e-4, (1.0 - scos) / max(1.0 - cone, 1e-4));
    att *= max(1.0 - pow(rim, params.x), 0.0);
  }
#endif
  if (att <= 0.0) return vec3(0.0);
#ifdef NO_LOCAL_SHADOWS
  return brdf_at(p, l, s, light_color.rgb * att);
#else
  return brdf_at(p, l, s, light_color.rgb * att) * local_shadow(params, cone, s.world, p.n, l, dist);
#endif
}

vec3 local_light(vec4 position, vec4 light_color, vec4 direction, vec4 params, Surface s, vec3 n, vec3 v) {
  return local_light_at(position, light_color, direction, params, s, lit_point(s, n, v));
}
#endif

vec3 shade(Surface s) {
  vec3 n = s.normal;
  vec3 v = normalize(u_camera_position.xyz - s.world);
  if (!gl_FrontFacing) n = -n;  // the back of a two-sided surface
  vec3 color = vec3(0.0);
  if (u_sun_direction.w > 0.0) {
    vec3 l = u_sun_direction.xyz;
    float ndl = max(dot(n, l), 0.0);
#ifdef NO_SUN_SHADOW
    if (ndl > 0.0) color += brdf(n, v, l, s, u_sun_color.rgb);
#else
    if (ndl > 0.0) color += brdf(n, v, l, s, u_sun_color.rgb) * sun_shadow(s.world, n, ndl);
#endif
  }
#ifndef NO_LOCAL_LIGHTS
  if (u_light_count.x > 0.0) {
#ifdef ONE_LOCAL_LIGHT
    // The frame's one light, straight from the frame block: no cluster look-up, no loop.
    color += local_light(u_first_light[0], u_first_light[1], u_first_light[2], u_first_light[3], s, n, v);
#else
    // Only the lights listed for this pixel's cluster (tile and depth slice).
    float depth = -(u_view * vec4(s.world, 1.0)).z;
    ivec2 tiles = ivec2(u_cluster_grid.xy);
    ivec2 tile = min(ivec2(gl_FragCoord.xy * (1.0 / u_cluster_grid.w)), tiles - 1);
    int slice = cluster_slice(depth, u_cluster_depth, u_cluster_grid.z);
    uvec2 list = texelFetch(u_light_clusters, (slice * tiles.y + tile.y) * tiles.x + tile.x).xy;
    // Tested at the end of each turn: a software rasteriser runs a loop's body once more for a
    // test at the top that no pixel passes, and that turn costs as much as a light.
    if (list.y > 0u) {
      LitPoint p = lit_point(s, n, v);
      uint k = 0u;
      do {
        int at = int(texelFetch(u_light_indices, int(list.x + k)).r) * 4;
        color += local_light_at(texelFetch(u_light_data, at), texelFetch(u_light_data, at + 1),
                                texelFetch(u_light_data, at + 2), texelFetch(u_light_data, at + 3), s, p);
        ++k;
      } while (k < list.y);
    }
#endif
  }
#endif
  // Screen-space occlusion darkens the ambient light; indirect light from nearby surfaces adds
  // to the diffuse part.
  float ao = 1.0;
  vec3 indirect = vec3(0.0);
#ifndef NO_SCREEN_FX
  if (u_screen.x + u_screen.y > 0.0 && u_screen_fx > 0.5) {
    vec4 a = texture(u_ao_map, gl_FragCoord.xy * u_screen.zw);
    ao = a.a;
    indirect = a.rgb;
  }
#endif
  // Ambient light from the sky: diffuse irradiance, and a reflection that blurs with roughness.
  vec3 f0 = mix(vec3(0.04), s.albedo, s.metallic);
  float ndv = max(dot(n, v), 0.0);
  vec3 f = f0 + (max(vec3(1.0 - s.roughness), f0) - f0) * pow5(1.0 - ndv);
  vec3 r = reflect(-v, n);
  // The sky's gradient without its curve is close enough for what a surface mirrors.
  vec3 sky_r = r.y >= 0.0 ? mix(u_sky_horizon.rgb, u_sky_top.rgb, min(r.y * 3.0, 1.0))
                          : mix(u_ground_horizon.rgb, u_ground_bottom.rgb, min(-r.y * 3.0, 1.0));
  vec3 reflected = mix(sky_r * u_ambient_up.w, ambient_irradiance(r), s.roughness);
  color += (ambient_irradiance(n) * ao + indirect) * s.albedo * (1.0 - s.metallic) *
           (1.0 - f * (1.0 - s.roughness));
  color += reflected * f * (1.0 - s.roughness * 0.7) * ao;
  return color;
}

#ifndef NO_DECALS
// Blends the decals of this pixel's cluster into the albedo, in their order. Each decal's data:
// three rows taking world space into its box (-1..1), the linear colour with alpha times the
// albedo mix, and (atlas layer, normal fade, upper and lower fade packed, cull mask).
void apply_decals(inout Surface s) {
  // Surfaces on layers no decal in view reaches (film copies, x-ray) skip the lists entirely.
  if ((uint(u_decal_depth.w) & uint(u_layers)) == 0u) return;
  // A software rasteriser runs both sides of an if for a group of pixels but leaves a loop that
  // no pixel of the group enters. So the marks are looked up in a loop taken at most once, by
  // the pixels inside the rectangle of the tiles decals reach: a wall or floor that a mark
  // touches somewhere pays nothing for it elsewhere, not even the derivatives, which cost such
  // a rasteriser more than the look-up. The loop's step is a frame value, so the compiler cannot
  // count its turns and make an if of it again.
  bool inside = all(greaterThanEqual(gl_FragCoord.xy, u_decal_reach.xy)) &&
                all(lessThan(gl_FragCoord.xy, u_decal_reach.zw));
  float step_by = u_decal_grid.w;
  for (float turn = inside ? 0.0 : step_by; turn < step_by; turn += step_by) {
    // The rectangle keeps to tile edges, so each 2x2 group of pixels that the derivatives come
    // from is wholly inside it or wholly out; inside the list loop below it would not be.
    vec3 dx = dFdx(s.world), dy = dFdy(s.world);
    vec3 n = gl_FrontFacing ? s.normal : -s.normal;
    float depth = -(u_view * vec4(s.world, 1.0)).z;
    // The table holds the clusters of the rectangle only, from its first tile.
    ivec2 tiles = ivec2(u_decal_grid.xy);
    ivec2 tile = min(ivec2((gl_FragCoord.xy - u_decal_reach.xy) * (1.0 / u_decal_grid.w)), tiles - 1);
    int slice = cluster_slice(depth, u_decal_depth, u_decal_grid.z);
    uint cell = texelFetch(u_decal_cells, (slice * tiles.y + tile.y) * tiles.x + tile.x).r;
    int first = int(cell >> 8u);
    int count = int(cell & 255u);
    vec4 p = vec4(s.world, 1.0);
    for (int k = 0; k < count; ++k) {
      int at = int(texelFetch(u_decal_cells, first + k).r) * 5;
      vec4 r0 = texelFetch(u_decal_data, at);
      vec4 r1 = texelFetch(u_decal_data, at + 1);
      vec4 r2 = texelFetch(u_decal_data, at + 2);
      vec3 l = vec3(dot(r0, p), dot(r1, p), dot(r2, p));
      if (any(greaterThan(abs(l), vec3(1.0)))) continue;
      vec4 params = texelFetch(u_decal_data, at + 4);
      if ((uint(params.w) & uint(u_layers)) == 0u) continue;
      float w = params.y > 0.0 ? smoothstep(params.y, 1.0, dot(n, normalize(r1.xyz))) : 1.0;
      float upper = floor(params.z / 4096.0) / 4095.0;
      float lower = mod(params.z, 4096.0) / 4095.0;
      if (upper > 0.0) w *= clamp((1.0 - l.y) / upper, 0.0, 1.0);
      if (lower > 0.0) w *= clamp((1.0 + l.y) / lower, 0.0, 1.0);
      vec2 uv = l.xz * 0.5 + 0.5;
      vec2 gx = vec2(dot(r0.xyz, dx), dot(r2.xyz, dx)) * 0.5;
      vec2 gy = vec2(dot(r0.xyz, dy), dot(r2.xyz, dy)) * 0.5;
      vec4 t = textureGrad(u_decal_atlas, vec3(uv, params.x), gx, gy);
      vec4 c = texelFetch(u_decal_data, at + 3);
      s.albedo = mix(s.albedo, t.rgb * c.rgb, clamp(t.a * c.a * w, 0.0, 1.0));
    }
  }
}
#endif

vec3 triplanar(vec3 world, vec3 n) {
  vec3 w = n * n;
  w *= w;
  w /= max(w.x + w.y + w.z, 1e-4);
  vec3 p = world * u_uv_scale;
  // Planes that hardly show are skipped: on the boxes of the game one sample mostly suffices.
  vec3 c = vec3(0.0);
  if (w.x > 0.02) c += texture(u_albedo_texture, p.zy).rgb * w.x;
  if (w.y > 0.02) c += texture(u_albedo_texture, p.xz).rgb * w.y;
  if (w.z > 0.02) c += texture(u_albedo_texture, p.xy).rgb * w.z;
  return c / max(dot(w, step(vec3(0.02), w)), 1e-4);
}

void main() {
  Surface s;
  s.albedo = u_albedo.rgb * v_instance_color.rgb;
  s.alpha = u_albedo.a * v_instance_color.a;
  s.roughness = u_material.x;
  s.metallic = u_material.y;
  s.emission = u_emission;
  s.normal = normalize(v_normal);
  s.world = v_world;
  s.uv = v_uv * u_uv_scale.xy;
  s.uv2 = v_uv2;
  s.color = v_color;
  s.local = v_local;
#ifdef ALBEDO_TEXTURE
#ifdef TRIPLANAR
  s.albedo *= triplanar(v_world, s.normal);
#else
  vec4 t = texture(u_albedo_texture, s.uv);
  s.albedo *= t.rgb;
  s.alpha *= t.a;
#endif
#endif
#ifdef VERTEX_COLOR
  s.albedo *= v_color.rgb;
  s.alpha *= v_color.a;
#endif
#ifdef CUSTOM
  surface(s);
#endif
#ifndef NO_DECALS
  apply_decals(s);
#endif
#ifdef UNSHADED
  vec3 lit = s.albedo + s.emission;
#else
  vec3 lit = shade(s) + s.emission;
#endif
  o_color = vec4(apply_fog(lit, length(v_world - u_camera_position.xyz)), s.alpha);
}
)GLSL";

// For a depth pre-pass to match, u_light_view_projection has to hold the same matrix as the frame
// block's u_view_projection, and the world position has to be worked out with the same expressions
// in the same order as in SCENE_VERTEX. Both texts declare gl_Position invariant; a change to the
// arithmetic in one alone can move depths by a rounding step, and surfaces then fail an
// equal-depth test in patches. There is no splice point here, so positions moved by a custom
// vertex() are not followed. Only the position and the instance rows are read, so the other
// attributes need not be supplied.
const char* const GlShaderSources::SHADOW_VERTEX = R"GLSL(
layout(location = 0) in vec3 a_position;
layout(location = 6) in vec4 i_row0;
layout(location = 7) in vec4 i_row1;
layout(location = 8) in vec4 i_row2;
uniform mat4 u_light_view_projection;
invariant gl_Position;
// Written as the scene programs place vertices, so a depth pre-pass matches them exactly.
void main() {
  vec4 p = vec4(a_position, 1.0);
  vec3 world = vec3(dot(i_row0, p), dot(i_row1, p), dot(i_row2, p));
  gl_Position = u_light_view_projection * vec4(world, 1.0);
}
)GLSL";

// The empty body is enough because the rasteriser writes depth by itself and these passes have no
// colour to give. Nothing is discarded and no texture is read, so a triangle covers its whole area
// in the depth map, whatever the alpha of its material. It also lets the depth test run before the
// fragment stage; a discard added here would give that up for everything drawn with it.
const char* const GlShaderSources::SHADOW_FRAGMENT = R"GLSL(
void main() {}
)GLSL";

// Vertex indices 0, 1 and 2 give the corners (-1, -1), (3, -1) and (-1, 3), a triangle that
// contains the whole clip square, so no vertex buffer is read. With z and w both 1 the depth comes
// out as 1.0 under the default depth range, the value depth is usually cleared to. The depth test
// therefore has to accept equal depths, since a strict less-than would reject the sky even where
// nothing was drawn. v_far stays homogeneous: whoever reads it divides by w before using it as a
// point.
const char* const GlShaderSources::SKY_VERTEX = R"GLSL(
// The world point on the far plane under each corner: it is linear in the screen position (the
// triangle's w is 1 everywhere), so its interpolation is the product each pixel would work out.
out vec4 v_far;
void main() {
  // One triangle over the screen, on the far plane.
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  v_far = u_inv_view_projection * vec4(p, 1.0, 1.0);
  gl_Position = vec4(p, 1.0, 1.0);
}
)GLSL";

// A flat background returns before the fog step, so fog never tints it; only a real sky is mixed
// with the fog colour, by a fixed share, as it has no distance to fade over. A custom sky()
// replaces the gradient and the sun disc together. The disc compares cosines, where larger means
// nearer the centre, and its rim is 0.0004 wide: with u_sun_disc.x at 0.9999 and d at 0.9997,
// smoothstep gives 0.5 and four times the sun colour is added. In the built-in gradient, a
// direction 45 degrees up is already about 99 percent of the zenith colour.
const char* const GlShaderSources::SKY_FRAGMENT = R"GLSL(
in vec4 v_far;
out vec4 o_color;
#ifdef CUSTOM
CUSTOM_SOURCE
#endif
void main() {
  if (u_background.w < 0.5) {
    o_color = vec4(u_background.rgb, 1.0);
    return;
  }
  vec3 dir = normalize(v_far.xyz / v_far.w - u_camera_position.xyz);
#ifdef CUSTOM
  vec3 c = sky(dir);
#else
  vec3 c = sky_color(dir);
  if (u_sun_disc.y > 0.5 && u_sun_direction.w > 0.0) {
    float d = dot(dir, u_sun_direction.xyz);
    c += u_sun_color.rgb * 8.0 * smoothstep(u_sun_disc.x - 0.0004, u_sun_disc.x, d);
  }
#endif
  if (u_fog.w > 0.0) c = mix(c, u_fog.rgb, u_fog_params.x);
  o_color = vec4(c, 1.0);
}
)GLSL";

// The corners come from gl_VertexID, so the draw has to start at vertex 0 with three vertices, as
// GlScreenPass::draw does. v_uv is 0, 2 and 0 across and 0, 0 and 2 up at the three corners, which
// makes it run from exactly 0 to 1 over the visible part: the screen centre, p = (0, 0), gets
// (0.5, 0.5). One triangle has no diagonal inside the view, along which two triangles would shade
// some pixel groups twice. The depth is mid-range, so these passes rely on the depth test not
// rejecting them.
const char* const GlShaderSources::SCREEN_VERTEX = R"GLSL(
out vec2 v_uv;
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  v_uv = p * 0.5 + 0.5;
  gl_Position = vec4(p, 0.0, 1.0);
}
)GLSL";

// Glow is added before exposure, so both scale together. Dividing by the curve's value at the
// white level maps that level to exactly 1, and the floor of 0.001 keeps the divisor above zero.
// With RESOLVE, pixels are addressed by gl_FragCoord, so the viewport has to start at (0, 0) and
// be as large as the region: for a flipped region at y 300 and 200 high, output row 0 reads row
// 300 + 199 = 499. Samples are averaged before the curve, as linear light. The output is already
// sRGB encoded, so a target that encodes on write would do it twice.
const char* const GlShaderSources::TONEMAP_FRAGMENT = R"GLSL(
in vec2 v_uv;
#ifdef PICTURES
// Several pictures at once: the colour masks let one take each draw.
out vec4 o_pictures[PICTURES];
#else
out vec4 o_color;
#endif
#ifdef RESOLVE
uniform sampler2DMS u_hdr_samples;
uniform int u_samples;
uniform vec4 u_region;  // where the frame lies on the image: origin, size (pixels)
#else
uniform sampler2D u_hdr;
#endif
uniform sampler2D u_glow;
uniform vec4 u_tonemap;  // x exposure, y white, z 1 for filmic, w glow intensity (0: none)
uniform float u_flip;    // 1: rows from the top (a picture), 0: bottom row first
vec3 hable(vec3 x) {
  const float A = 0.15, B = 0.50, C = 0.10, D = 0.20, E = 0.02, F = 0.30;
  return ((x * (A * x + C * B) + D * E) / (x * (A * x + B) + D * F)) - E / F;
}
vec3 linear_to_srgb(vec3 c) {
  c = clamp(c, 0.0, 1.0);
  return mix(c * 12.92, 1.055 * pow(c, vec3(1.0 / 2.4)) - 0.055, step(vec3(0.0031308), c));
}
void main() {
  vec2 uv = u_flip > 0.5 ? vec2(v_uv.x, 1.0 - v_uv.y) : v_uv;
#ifdef RESOLVE
  // The frame is as large as the output: each pixel averages its own samples.
  ivec2 p = ivec2(gl_FragCoord.xy);
  if (u_flip > 0.5) p.y = int(u_region.w) - 1 - p.y;
  p += ivec2(u_region.xy);
  vec3 c = vec3(0.0);
  for (int i = 0; i < u_samples; ++i) c += texelFetch(u_hdr_samples, p, i).rgb;
  c /= float(max(u_samples, 1));
#else
  vec3 c = texture(u_hdr, uv).rgb;
#endif
  if (u_tonemap.w > 0.0) c += texture(u_glow, uv).rgb * u_tonemap.w;
  c *= u_tonemap.x;
  if (u_tonemap.z > 0.5) {
    const float bias = 2.0;
    c = hable(max(c, 0.0) * bias) / hable(vec3(max(u_tonemap.y, 0.001) * bias));
  }
#ifdef PICTURES
  for (int i = 0; i < PICTURES; ++i) o_pictures[i] = vec4(linear_to_srgb(c), 1.0);
#else
  o_color = vec4(linear_to_srgb(c), 1.0);
#endif
}
)GLSL";

// Interface coordinates start at the top left and grow downwards, hence the turned y: with u_scale
// 2 and a window of 1920 by 1080, the point (480, 270) becomes (0.5, 0.5) and lands at the clip
// centre (0, 0). Colours pass through unconverted, unlike in SCENE_VERTEX, so they blend in the
// encoding they arrive in. This u_screen is a vec2, while the frame block has a vec4 of that name
// at global scope, so FRAME cannot go into the same program. Locations 1 and 2 also differ from
// the scene's, and vertex arrays cannot be shared between the two.
const char* const GlShaderSources::CANVAS_VERTEX = R"GLSL(
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
uniform vec2 u_screen;  // window size in pixels
uniform float u_scale;  // interface pixels to window pixels
out vec2 v_uv;
out vec4 v_color;
void main() {
  vec2 p = a_position * u_scale / u_screen;
  gl_Position = vec4(p.x * 2.0 - 1.0, 1.0 - p.y * 2.0, 0.0, 1.0);
  v_uv = a_uv;
  v_color = a_color;
}
)GLSL";

// A mask texture gives only its shape: coverage 0.5 under a vertex alpha of 0.8 yields alpha 0.4,
// with the vertex colour left whole. Colour is not multiplied by alpha in that case, so blending
// has to weight it by source alpha. For every other value of u_mask the four channels are
// multiplied, so the vertex colour acts as a tint. The texture is sampled either way, and a plain
// coloured shape needs a white texel bound. View pictures from the tone mapping carry alpha 1, so
// their opacity is that of the vertex colour.
const char* const GlShaderSources::CANVAS_FRAGMENT = R"GLSL(
in vec2 v_uv;
in vec4 v_color;
out vec4 o_color;
uniform sampler2D u_texture;
uniform int u_mask;  // 1: the texture's red channel is coverage
void main() {
  vec4 t = texture(u_texture, v_uv);
  o_color = u_mask == 1 ? vec4(v_color.rgb, v_color.a * t.r) : v_color * t;
}
)GLSL";

// Takes the text by value, so the shared literals stay as they are and each program gets its own
// copy. The code lands at global scope where the marker stood: after the uniforms and, with FRAME
// in front, after Surface and sky_color(), but before the functions that follow it, which it can
// call only by declaring them first. In the sources here the marker lies inside an #ifdef, so the
// code takes effect only if CUSTOM or CUSTOM_VERTEX is defined as well. Lines in GLSL error
// messages count the inserted lines too.
std::string GlShaderSources::with_custom_source(std::string text, const std::string& code) {
  // This has to be spelled exactly as in SCENE_VERTEX, SCENE_FRAGMENT and SKY_FRAGMENT. A mismatch
  // raises no error in this function: the word would stay in the text and reach the GLSL compiler
  // as an unknown name wherever its #ifdef is active.
  static constexpr std::string_view MARKER = "CUSTOM_SOURCE";
  // Finds the first occurrence and nothing after it, and does not tell code from comments. Text
  // placed ahead of the real marker therefore must not contain the word, not even in a remark, or
  // the code would go in there.
  const size_t at = text.find(MARKER);
  // Text without a marker passes through unchanged; the test is needed because replace() throws
  // std::out_of_range for npos. The marker is 13 characters long, so 50 characters of code put in
  // at position 40 make a text of 100 into one of 137. The code is not searched again, so the
  // marker's name inside it is not expanded. The line break after the marker survives, which keeps
  // a closing // comment in the code from swallowing the #endif.
  if (at != std::string::npos) text.replace(at, MARKER.size(), code);
  // Returning the by-value parameter moves it out, so the assembled source is not copied a second
  // time.
  return text;
}
