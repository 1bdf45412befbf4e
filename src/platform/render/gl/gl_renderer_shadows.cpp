// Choosing the lights of a frame, fitting their shadow maps and drawing them.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/math/math_util.h"
#include "platform/render/camera_3d.h"
#include "platform/render/color_space.h"
#include "platform/render/directional_light_3d.h"
#include "platform/render/gl/gl_instanced_pass.h"
#include "platform/render/gl/gl_light_clusters.h"
#include "platform/render/gl/gl_mesh_store.h"
#include "platform/render/gl/gl_renderer.h"
#include "platform/render/gl/gl_shadow_maps.h"
#include "platform/render/instanced_mesh.h"
#include "platform/render/label_3d.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/omni_light_3d.h"
#include "platform/render/render_world.h"
#include "platform/render/spot_light_3d.h"

namespace {
// Clip space (-1..1) to texture space (0..1) in x, y and depth.
const glm::mat4 kClipToTexture =
    glm::translate(glm::mat4(1.0f), glm::vec3(0.5f)) * glm::scale(glm::mat4(1.0f), glm::vec3(0.5f));
// How the cascade split distances lean from even (0) to logarithmic (1).
constexpr float kCascadeSplitLean = 0.75f;
// Shadows fade out over the last part of the shadow distance.
constexpr float kShadowFadeStart = 0.9f;
constexpr float kLocalShadowNear = 0.05f;
// The two kinds of caster a shadow map batches apart, by how they cull: those whose back faces
// nobody sees, and the two-sided rest. Only their culling is read.
const Material kOneSidedCasters;
const Material kTwoSidedCasters = [] {
  Material m;
  m.cull = CullMode::NONE;
  return m;
}();
// The same two kinds for the small casters drawn together (see GlMergedCasters).
const Material kOneSidedMergedCasters;
const Material kTwoSidedMergedCasters = kTwoSidedCasters;
// How far around its slice of the view a cascade's casters are kept, in texels: the blocker
// search, the widest filter and the normal offset reach no further from a pixel.
constexpr float kReceiverReachTexels = 10.0f;
// A far cascade kept from the last frame may have drifted this far (a share of its radius) from
// where it would be fitted now: its map is a loose sphere around its slice of the view, and the
// shadows fade out at its far end anyway.
constexpr float kFarCascadeDrift = 0.02f;

// The corners of a box-like solid's six faces, each face's corners in turn around it, for
// corners numbered by bit 0 (x), bit 1 (y) and bit 2 (z, or near to far) of their index.
constexpr int kFaces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 2, 6, 4},
                              {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 3, 7, 6}};
// How far outside a plane a point may lie and still count as on it (m).
constexpr float kClipSlack = 1e-3f;

struct Plane {
  glm::vec3 n;  // toward the inside
  float d;
  float at(const glm::vec3& p) const { return glm::dot(n, p) + d; }
};

// The planes of the six faces of a convex solid with those corners, facing inward.
void planes_of(const glm::vec3 c[8], Plane out[6]) {
  glm::vec3 centre(0.0f);
  for (int k = 0; k < 8; ++k) centre += c[k] * 0.125f;
  for (int f = 0; f < 6; ++f) {
    const glm::vec3& p0 = c[kFaces[f][0]];
    glm::vec3 n = glm::cross(c[kFaces[f][1]] - p0, c[kFaces[f][3]] - p0);
    const float len = glm::length(n);
    n = len > 0.0f ? n / len : glm::vec3(0.0f);
    if (glm::dot(n, centre - p0) < 0.0f) n = -n;
    out[f] = {n, -glm::dot(n, p0)};
  }
}

// A convex polygon: a quad cut by at most six planes, each adding at most one corner (with room
// for rounding to add a few more).
struct Polygon {
  static constexpr int MOST = 32;
  glm::vec3 v[MOST];
  int n = 0;
};

// Cuts a convex polygon down to its part inside `plane`.
Polygon clip(const Polygon& poly, const Plane& plane) {
  Polygon out;
  for (int i = 0; i < poly.n; ++i) {
    const glm::vec3& a = poly.v[i];
    const glm::vec3& b = poly.v[(i + 1) % poly.n];
    const float da = plane.at(a) + kClipSlack, db = plane.at(b) + kClipSlack;
    if (da >= 0.0f && out.n < Polygon::MOST) out.v[out.n++] = a;
    if ((da >= 0.0f) != (db >= 0.0f) && out.n < Polygon::MOST)
      out.v[out.n++] = a + (b - a) * (da / (da - db));
  }
  return out;
}

// Points in light space, as many as a cascade's receivers can have: the corners of the overlap
// of two six-sided solids, found on the twelve faces of the two, each cut to a polygon.
struct LightPoints {
  static constexpr int MOST = 12 * Polygon::MOST;
  glm::vec3 p[MOST];
  int n = 0;
};

// Adds to `out` the corners of each face of solid `a` that lie within solid `b`, in light space.
void add_faces_within(const glm::vec3 a[8], const Plane b[6], const glm::mat3& to_light, LightPoints& out) {
  for (const auto& face : kFaces) {
    Polygon poly;
    for (int k : face) poly.v[poly.n++] = a[k];
    for (int p = 0; p < 6 && poly.n > 0; ++p) poly = clip(poly, b[p]);
    for (int i = 0; i < poly.n && out.n < LightPoints::MOST; ++i) out.p[out.n++] = to_light * poly.v[i];
  }
}

// The corners of the overlap of a view slice (by its corners) and a world box, in light space;
// none when they do not overlap. Every corner of the overlap lies on a face of one of the two,
// inside the other.
void light_points_of_overlap(const glm::vec3 slice[8], const Aabb& box, const glm::mat3& to_light,
                             LightPoints& out) {
  glm::vec3 corners[8];
  for (int k = 0; k < 8; ++k)
    corners[k] =
        glm::mix(box.position, box.end(), glm::vec3(float(k & 1), float((k >> 1) & 1), float((k >> 2) & 1)));
  Plane slice_planes[6], box_planes[6];
  planes_of(slice, slice_planes);
  planes_of(corners, box_planes);
  out.n = 0;
  add_faces_within(slice, box_planes, to_light, out);
  add_faces_within(corners, slice_planes, to_light, out);
}

Aabb bounds_of(const LightPoints& points) {
  Aabb bounds(points.p[0], glm::vec3(0.0f));
  for (int i = 1; i < points.n; ++i) bounds = bounds.expanded_to(points.p[i]);
  return bounds;
}

float cross_2d(const glm::vec2& o, const glm::vec2& a, const glm::vec2& b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The convex hull of the points seen along the light (their x and y) as at most `most` edge
// lines into `outline`, each moved out by how far a square of half side `reach` stands out across
// it; the count of lines, 0 when the hull has more edges than that.
int outline_of(const LightPoints& points, float reach, glm::vec3* outline, int most) {
  glm::vec2 sorted[LightPoints::MOST];
  for (int i = 0; i < points.n; ++i) sorted[i] = glm::vec2(points.p[i]);
  std::sort(sorted, sorted + points.n,
            [](const glm::vec2& a, const glm::vec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  // Andrew's monotone chain: the lower then the upper hull, counter-clockwise.
  glm::vec2 hull[2 * LightPoints::MOST];
  int h = 0;
  for (int i = 0; i < points.n; ++i) {
    while (h >= 2 && cross_2d(hull[h - 2], hull[h - 1], sorted[i]) <= 0.0f) --h;
    hull[h++] = sorted[i];
  }
  for (int i = points.n - 2, lower = h + 1; i >= 0; --i) {
    while (h >= lower && cross_2d(hull[h - 2], hull[h - 1], sorted[i]) <= 0.0f) --h;
    hull[h++] = sorted[i];
  }
  const int edges = h - 1;
  if (edges < 3 || edges > most) return 0;
  int count = 0;
  for (int e = 0; e < edges; ++e) {
    const glm::vec2 along = hull[e + 1] - hull[e];
    const float len = glm::length(along);
    if (!(len > 0.0f)) continue;
    // Counter-clockwise: the inside is to the left of each edge.
    const glm::vec2 n = glm::vec2(-along.y, along.x) / len;
    const float d = -glm::dot(n, hull[e]) + reach * (std::abs(n.x) + std::abs(n.y));
    outline[count++] = glm::vec3(n, d);
  }
  return count;
}

// The keys of shadow casters: a 64-bit mix of every word their depth depends on.
uint64_t mixed(uint64_t h, uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ull;
  h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9ull;
  h = (h ^ (h >> 27)) * 0x94d049bb133111ebull;
  return h ^ (h >> 31);
}

uint64_t mixed_rows(uint64_t h, const glm::vec4* rows, size_t count) {
  for (size_t r = 0; r < count; ++r) {
    uint32_t w[4];
    std::memcpy(w, &rows[r], sizeof(w));
    h = mixed(h, (uint64_t(w[0]) << 32) | w[1]);
    h = mixed(h, (uint64_t(w[2]) << 32) | w[3]);
  }
  return h;
}

Aabb intersection(const Aabb& a, const Aabb& b) {
  const glm::vec3 lo = glm::max(a.position, b.position);
  return Aabb::from_min_max(lo, glm::max(lo, glm::min(a.end(), b.end())));
}

glm::vec3 linear_color(const glm::vec3& c) {
  return ColorSpace::to_linear(c);
}

float range_of(const Light3D& l) {
  if (l.kind() == Light3D::Kind::OMNI) return static_cast<const OmniLight3D&>(l).range;
  return static_cast<const SpotLight3D&>(l).range;
}
}  // namespace

void GlRenderer::prepare_lights(const RenderWorld& world, const Camera3D& camera, const Frustum& frustum,
                                float aspect) {
  GlFrameUniforms& u = uniforms_;
  sun_ = nullptr;
  shadow_views_.clear();
  light_candidates_.clear();
  u.sun_direction = u.sun_color = glm::vec4(0.0f);
  u.sun_shadow = glm::vec4(0.0f);
  const glm::vec3 eye(u.camera_position);
  for (const Light3D* light : world.lights()) {
    if (!light->is_visible_in_tree() || light->energy <= 0.0f) continue;
    if (light->kind() == Light3D::Kind::DIRECTIONAL) {
      if (!sun_) sun_ = static_cast<const DirectionalLight3D*>(light);
      continue;
    }
    const float range = range_of(*light);
    const glm::vec3 p = light->global_position();
    if (range <= 0.0f || !frustum.sees(Aabb(p - glm::vec3(range), glm::vec3(2.0f * range)))) continue;
    light_candidates_.push_back({glm::length(p - eye) - range, light});
  }
  if (sun_) {
    const Basis b = sun_->global_transform().basis.orthonormalized();
    u.sun_direction = glm::vec4(safe_normalized(b.z(), {0, 1, 0}), 1.0f);
    u.sun_color = glm::vec4(linear_color(sun_->color) * sun_->energy,
                            sun_->shadow_enabled ? std::clamp(sun_->shadow_opacity, 0.0f, 1.0f) : 0.0f);
    const float disc_rad = deg_to_rad(std::max(sun_->angular_size_deg, 0.5f)) * 0.5f;
    u.sun_disc.x = std::cos(disc_rad);
    if (sun_->shadow_enabled && sun_->shadow_max_distance > camera.near)
      fit_sun_cascades(*sun_, camera, aspect);
  }
  // The nearest lights win when there are more than the programs take.
  std::sort(light_candidates_.begin(), light_candidates_.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  const int count = std::min<int>(int(light_candidates_.size()), GlLightClusters::MAX_LIGHTS);
  clusters_->clear();
  light_spheres_.clear();
  int shadow_layers = 0, spots = 0;
  for (int i = 0; i < count; ++i) {
    const Light3D& l = *light_candidates_[size_t(i)].second;
    const Transform3D xf = l.global_transform().orthonormalized();
    const bool spot = l.kind() == Light3D::Kind::SPOT;
    const float range = range_of(l);
    GlLightClusters::Light g;
    g.position = glm::vec4(xf.origin, range);
    light_spheres_.push_back(g.position);
    const float att = spot ? static_cast<const SpotLight3D&>(l).attenuation
                           : static_cast<const OmniLight3D&>(l).attenuation;
    g.color = glm::vec4(linear_color(l.color) * l.energy, att);
    float cone = -2.0f, cone_att = 1.0f;
    if (spot) {
      ++spots;
      const auto& s = static_cast<const SpotLight3D&>(l);
      cone = std::cos(deg_to_rad(std::clamp(s.spot_angle_deg, 0.1f, 89.9f)));
      cone_att = s.spot_angle_attenuation;
    }
    g.direction = glm::vec4(safe_normalized(-xf.basis.z(), {0, 0, -1}), cone);
    g.params = glm::vec4(cone_att, -1.0f, std::clamp(l.shadow_opacity, 0.0f, 1.0f), 0.0f);
    const int need = spot ? 1 : 6;
    if (l.shadow_enabled && shadow_layers + need <= GlFrameUniforms::MAX_LOCAL_SHADOWS) {
      g.params.y = float(shadow_layers);
      add_local_shadow(l, shadow_layers);
      shadow_layers += need;
    }
    if (i == 0) {
      u.first_light[0] = g.position;
      u.first_light[1] = g.color;
      u.first_light[2] = g.direction;
      u.first_light[3] = g.params;
    }
    clusters_->add(g);
  }
  clusters_->build(u.view, u.projection, render_size_, camera.near);
  u.light_count = glm::vec4(float(count), float(shadow_layers), float(spots), 0);
  u.cluster_grid = clusters_->grid();
  u.cluster_depth = clusters_->depth_params();
  stats_.lights = count;
  if (shadow_layers > 0) shadows_->ensure_local(shadow_layers, LOCAL_SHADOW_SIZE);
}

void GlRenderer::add_seen(const Aabb& box) {
  seen_ = seen_any_ ? seen_.merged(box) : box;
  seen_any_ = true;
}

void GlRenderer::prepare_shadow_casters(const RenderWorld& world) {
  // Lit text reads the sun's maps too, wherever it floats; with any in the world the slices stay
  // whole.
  bool labels = false;
  for (const Label3D* l : world.labels()) labels = labels || l->is_visible_in_tree();
  LightPoints points;
  for (ShadowView& v : shadow_views_) {
    if (v.local) continue;
    points.n = 0;
    if (!labels && seen_any_) {
      light_points_of_overlap(v.slice, seen_.grown(v.reach), v.to_light, points);
      if (points.n > 0) v.receivers = intersection(v.receivers, bounds_of(points).grown(v.reach));
    }
    if (points.n == 0) {
      for (const glm::vec3& c : v.slice) points.p[points.n++] = v.to_light * c;
    }
    v.outline_edges = outline_of(points, v.reach, v.outline, ShadowView::MAX_OUTLINE_EDGES);
  }
  select_instanced_casters();
  shadow_plans_.clear();
  shadow_kept_passes_.clear();
  if (shadow_kept_runs_.size() < shadow_views_.size()) shadow_kept_runs_.resize(shadow_views_.size());
  // A caster smaller than a texel of a sun cascade lands in its map as a speck or not at all,
  // from one frame to the next, and costs a draw either way (a gun's rail teeth, a far prop).
  for (size_t k = 0; k < shadow_views_.size(); ++k) {
    const ShadowView& v = shadow_views_[k];
    collect_shadow_casters(v, v.local ? 0.0f : uniforms_.cascade_texel[v.layer].x);
    add_instanced_caster_keys(k);
    plan_shadow_view(k);
  }
}

void GlRenderer::add_instanced_caster_keys(size_t k) {
  const auto& entries = instanced_->entries();
  for (const auto& [as, run] : shadow_runs_[k]) {
    const GpuMesh& gpu = *entries[as / GlInstancedPass::LEVELS].level[as % GlInstancedPass::LEVELS];
    uint64_t h = mixed(0, run.count);
    for (const GpuSurface& gs : gpu.surfaces) h = mixed(h, gs.serial);
    shadow_keys_.push_back(mixed_rows(h, instanced_->run_rows(run), size_t(run.count) * 4));
  }
}

// Local lights' maps are drawn whole every frame; a sun cascade's casters split into those its
// kept layer holds or is to hold, and those drawn into the map itself.
void GlRenderer::plan_shadow_view(size_t k) {
  const ShadowView& v = shadow_views_[k];
  const GlShadowCache::Plan plan = shadow_cache_.plan(v.local ? -1 : v.layer, shadows_->sun_generation(),
                                                      v.view_projection, shadow_keys_, shadow_kept_);
  shadow_plans_.push_back(plan);
  const size_t plain = shadow_items_.size();
  shadow_kept_items_.clear();
  size_t drawn = 0;
  for (size_t i = 0; i < plain; ++i) {
    if (shadow_kept_[i])
      shadow_kept_items_.push_back(shadow_items_[i]);
    else
      shadow_items_[drawn++] = shadow_items_[i];
  }
  shadow_items_.resize(drawn);
  shadow_passes_.push_back(build_pass(shadow_items_, false));
  shadow_kept_passes_.push_back(build_pass(shadow_kept_items_, false));
  auto& runs = shadow_runs_[k];
  auto& kept_runs = shadow_kept_runs_[k];
  kept_runs.clear();
  drawn = 0;
  for (size_t r = 0; r < runs.size(); ++r) {
    if (shadow_kept_[plain + r])
      kept_runs.push_back(runs[r]);
    else
      runs[drawn++] = runs[r];
  }
  runs.resize(drawn);
}

void GlRenderer::fit_sun_cascades(const DirectionalLight3D& sun, const Camera3D& camera, float aspect) {
  GlFrameUniforms& u = uniforms_;
  const int n = std::clamp(sun.shadow_cascades, 1, GlFrameUniforms::MAX_CASCADES);
  const float near = std::max(camera.near, 0.01f);
  const float dist = std::min(sun.shadow_max_distance, camera.far);
  float splits[GlFrameUniforms::MAX_CASCADES + 1];
  splits[0] = near;
  for (int i = 1; i <= n; ++i) {
    const float t = float(i) / float(n);
    splits[i] = glm::mix(near + (dist - near) * t, near * std::pow(dist / near, t), kCascadeSplitLean);
  }
  const float tan_y = std::tan(deg_to_rad(camera.fov_deg) * 0.5f);
  const float tan_x = tan_y * aspect;
  const Transform3D cam = camera.view_transform();
  const Basis light = sun.global_transform().basis.orthonormalized();
  const int size = std::clamp(sun_shadow_size, 256, 8192);
  const float res = float(size);
  for (int i = 0; i < n; ++i) {
    glm::vec3 corners[8];
    glm::vec3 centre(0.0f);
    for (int k = 0; k < 8; ++k) {
      const float z = (k & 4) ? splits[i + 1] : splits[i];
      const glm::vec3 local{((k & 1) ? 1.0f : -1.0f) * tan_x * z, ((k & 2) ? 1.0f : -1.0f) * tan_y * z, -z};
      corners[k] = cam.xform(local);
      centre += corners[k] * 0.125f;
    }
    float radius = 0.0f;
    for (const glm::vec3& c : corners) radius = std::max(radius, glm::length(c - centre));
    // A radius in steps keeps the texel size, and so the shadow edges, still while the view turns.
    radius = std::ceil(radius * 4.0f) / 4.0f;
    const float texel = 2.0f * radius / res;
    glm::vec3 c_ls = light.xform_inv(centre);
    c_ls.x = std::floor(c_ls.x / texel) * texel;
    c_ls.y = std::floor(c_ls.y / texel) * texel;
    FarCascade& far = far_cascade_;
    const bool last = n > 1 && i == n - 1;
    if (last && far_cascade_interval > 1 && far.sun == &sun && far.world == drawing_world_ &&
        sun_maps_world_ == drawing_world_ && far.layers == n && far.size == size && far.radius == radius &&
        far.light == light.m && world_draws_ - far.drawn_at < uint64_t(far_cascade_interval) &&
        glm::length(glm::vec2(c_ls - far.centre)) <= kFarCascadeDrift * radius) {
      // Drawn a frame ago for the same sun and nearly the same slice: its map and matrix stand.
      u.cascade_matrix[i] = far.matrix;
      u.cascade_texel[i] = far.texel;
      u.cascade_far[i] = splits[i + 1];
      ++stats_.shadow_maps_kept;
      continue;
    }
    const float depth_range = 2.0f * radius + SUN_SHADOW_PULLBACK_M;
    const glm::vec3 eye = light.xform(c_ls + glm::vec3(0, 0, radius + SUN_SHADOW_PULLBACK_M));
    const glm::mat4 view = Transform3D(light, eye).affine_inverse().to_mat4();
    const glm::mat4 proj = glm::ortho(-radius, radius, -radius, radius, 0.0f, depth_range);
    const glm::mat4 vp = proj * view;
    u.cascade_matrix[i] = kClipToTexture * vp;
    u.cascade_texel[i] = glm::vec4(texel, depth_range, 1.0f / res, 0.0f);
    u.cascade_far[i] = splits[i + 1];
    // The slice's corners in light space bound the pixels that read this map; a map kept for
    // the next frame serves a slice drifted by as much again.
    Aabb receivers(light.xform_inv(corners[0]), glm::vec3(0.0f));
    for (const glm::vec3& c : corners) receivers = receivers.expanded_to(light.xform_inv(c));
    const float reach = kReceiverReachTexels * texel + kFarCascadeDrift * radius;
    receivers = receivers.grown(reach);
    shadow_views_.push_back({vp, frustum_of(vp), i, false, glm::transpose(light.m), receivers});
    std::copy(corners, corners + 8, shadow_views_.back().slice);
    shadow_views_.back().reach = reach;
    if (last)
      far = {&sun,
             drawing_world_,
             n,
             size,
             radius,
             light.m,
             c_ls,
             u.cascade_matrix[i],
             u.cascade_texel[i],
             world_draws_};
  }
  sun_maps_world_ = drawing_world_;
  u.sun_shadow = glm::vec4(float(n), std::tan(deg_to_rad(std::max(sun.angular_size_deg, 0.0f))), dist,
                           dist * kShadowFadeStart);
  shadows_->ensure_sun(n, size);
}

void GlRenderer::add_local_shadow(const Light3D& light, int first_layer) {
  const Transform3D xf = light.global_transform().orthonormalized();
  const float range = range_of(light);
  if (light.kind() == Light3D::Kind::SPOT) {
    const auto& s = static_cast<const SpotLight3D&>(light);
    const float fov = deg_to_rad(std::clamp(2.0f * s.spot_angle_deg + 4.0f, 1.0f, 170.0f));
    const glm::mat4 vp = glm::perspective(fov, 1.0f, kLocalShadowNear, range) * xf.affine_inverse().to_mat4();
    uniforms_.local_shadow_matrix[first_layer] = kClipToTexture * vp;
    shadow_views_.push_back({vp, frustum_of(vp), first_layer, true, glm::mat3(1.0f), Aabb()});
    return;
  }
  // Cube faces in the order the programs pick them: +X, -X, +Y, -Y, +Z, -Z.
  static const glm::vec3 kDirs[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  static const glm::vec3 kUps[6] = {{0, -1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {0, -1, 0}, {0, -1, 0}};
  const glm::mat4 proj = glm::perspective(kHalfPi, 1.0f, kLocalShadowNear, range);
  for (int f = 0; f < 6; ++f) {
    const glm::mat4 vp = proj * glm::lookAt(xf.origin, xf.origin + kDirs[f], kUps[f]);
    uniforms_.local_shadow_matrix[first_layer + f] = kClipToTexture * vp;
    shadow_views_.push_back({vp, frustum_of(vp), first_layer + f, true, glm::mat3(1.0f), Aabb()});
  }
}

bool GlRenderer::shades_receivers(const ShadowView& view, const Aabb& box) {
  const glm::mat3& r = view.to_light;
  const glm::mat3 a(glm::abs(r[0]), glm::abs(r[1]), glm::abs(r[2]));
  const glm::vec3 centre = r * box.center();
  const glm::vec3 half = a * (box.size * 0.5f);
  const glm::vec3 lo = view.receivers.position, hi = view.receivers.end();
  if (!(centre.x + half.x >= lo.x && centre.x - half.x <= hi.x && centre.y + half.y >= lo.y &&
        centre.y - half.y <= hi.y && centre.z + half.z >= lo.z))
    return false;
  // The box's farthest reach inward across each edge of the outline.
  for (int e = 0; e < view.outline_edges; ++e) {
    const glm::vec3& l = view.outline[e];
    if (l.x * centre.x + l.y * centre.y + l.z + std::abs(l.x) * half.x + std::abs(l.y) * half.y < 0.0f)
      return false;
  }
  return true;
}

void GlRenderer::collect_shadow_casters(const ShadowView& view, float min_extent) {
  shadow_items_.clear();
  shadow_keys_.clear();
  for (uint32_t i = 0; i < frame_instances_.size(); ++i) {
    const FrameInstance& fi = frame_instances_[i];
    if (!fi.node->cast_shadow() || !view.frustum.sees(fi.aabb)) continue;
    if (!view.local && !shades_receivers(view, fi.aabb)) continue;
    const glm::vec3& e = fi.aabb.size;
    if (std::max(e.x, std::max(e.y, e.z)) < min_extent) continue;
    const GpuMesh* gpu = mesh_at(fi, min_extent);
    for (size_t s = 0; s < gpu->surfaces.size(); ++s) {
      const GpuSurface& gs = gpu->surfaces[s];
      if (gs.primitive != PrimitiveType::TRIANGLES || gs.index_count == 0) continue;
      const Material* m = fi.node->material_for_surface(int(s));
      if (m && m->no_depth_test) continue;  // overlays cast nothing
      // One program: the casters of a map land in two batches, those whose back faces nobody
      // sees (closed meshes: the faces toward the light are the nearest to it, and the map is
      // the same without the others) and the two-sided rest.
      const bool one_sided = !m || m->cull == CullMode::BACK;
      const bool merged = merge_small_casters && !gs.caster_corners.empty();
      const Material* kind = merged ? (one_sided ? &kOneSidedMergedCasters : &kTwoSidedMergedCasters)
                                    : (one_sided ? &kOneSidedCasters : &kTwoSidedCasters);
      shadow_items_.push_back({0, nullptr, kind, &gs, i, 0.0f, nullptr, true});
      shadow_keys_.push_back(mixed_rows(mixed(gs.serial, one_sided ? 1 : 2), fi.rows, 3));
    }
  }
  stats_.shadow_casters += int(shadow_items_.size());
}

void GlRenderer::count_instanced_casters(const std::vector<std::pair<uint32_t, GlInstancedPass::Run>>& runs) {
  for_instanced_casters(runs, [this](const GlInstancedPass::Run& run, const GpuSurface&) {
    stats_.shadow_casters += int(run.count);
  });
}

void GlRenderer::draw_shadows() {
  if (shadow_views_.empty()) return;
  const int64_t triangles_before = stats_.triangles;
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glDepthMask(GL_TRUE);
  glFrontFace(GL_CW);  // the one-sided casters cull as the camera does
  glDisable(GL_BLEND);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(1.5f, 3.0f);
  for (size_t k = 0; k < shadow_views_.size(); ++k) {
    const ShadowView& v = shadow_views_[k];
    using Plan = GlShadowCache::Plan;
    const Plan plan = shadow_plans_[k];
    if (v.local) {
      shadows_->begin_local_layer(v.layer);
    } else if (plan == Plan::DRAW_ALL) {
      shadows_->begin_sun_layer(v.layer);
    } else if (plan == Plan::KEEP) {
      count_instanced_casters(shadow_kept_runs_[k]);
      ++stats_.shadow_maps;
      continue;
    } else {
      if (plan == Plan::REBUILD) {
        shadows_->begin_sun_kept_layer(v.layer);
        stats_.shadow_draw_calls += draw_shadow_pass(shadow_kept_passes_[k], v.view_projection);
        stats_.shadow_draw_calls += draw_instanced_shadows(shadow_kept_runs_[k]);
      } else {
        count_instanced_casters(shadow_kept_runs_[k]);
      }
      shadows_->copy_kept_to_sun_layer(v.layer);
    }
    stats_.shadow_draw_calls += draw_shadow_pass(shadow_passes_[k], v.view_projection);
    stats_.shadow_draw_calls += draw_instanced_shadows(shadow_runs_[k]);
    ++stats_.shadow_maps;
  }
  glDisable(GL_POLYGON_OFFSET_FILL);
  stats_.shadow_triangles += stats_.triangles - triangles_before;
}
