// Splitting a body: which meshes are cut, what each side receives, caps, hulls and the
// announcement. The clipping of single meshes lives in slicer_clip.cpp.
#include "game/health/slicer.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "game/core/game.h"
#include "game/health/blood.h"
#include "platform/math/math_util.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/convex_hull_shape.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"

namespace {

bool finite(const glm::vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The transform a mesh is cut in: its undeformed one while it wobbles.
Transform3D rest_of(const MeshInstance3D& m) {
  if (auto* t = std::get_if<Transform3D>(&m.get_meta("rest"))) return *t;
  return m.transform();
}

// u and v span the plane of unit normal n; u avoids being parallel to the reference axis.
void plane_basis(const glm::vec3& n, glm::vec3& u, glm::vec3& v) {
  u = std::abs(n.y) >= 0.9f ? glm::normalize(glm::cross(n, glm::vec3(1, 0, 0)))
                            : glm::normalize(glm::cross(n, glm::vec3(0, 1, 0)));
  v = glm::cross(n, u);
}

// One mesh about to be cut.
struct CutMesh {
  MeshInstance3D* node = nullptr;
  Transform3D rest;
  Slicer::Plane plane;  // in the mesh's frame
  Slicer::ClipResult result;
};

}  // namespace

Slicer::Plane Slicer::Plane::in_frame_of(const Transform3D& t) const {
  // n·(B x + o) - d = (Bᵀ n)·x - (d - n·o): the normal maps by the transpose.
  const glm::vec3 n = glm::transpose(t.basis.m) * normal;
  const float len = glm::length(n);
  const float dd = d - glm::dot(normal, t.origin);
  if (len <= 0.0f) return {normal, dd};
  return {n / len, dd / len};
}

bool Slicer::plane_ok(const Plane& plane, const glm::vec3& keep) {
  return finite(plane.normal) && std::isfinite(plane.d) && finite(keep) &&
         glm::length(plane.normal) >= MIN_NORMAL;
}

std::shared_ptr<Material> Slicer::both_sides(const std::shared_ptr<Material>& material) {
  static std::unordered_map<const Material*, std::shared_ptr<Material>> cache;
  // The source stays alive as long as its copy is cached, so its address is never reused.
  static std::vector<std::shared_ptr<Material>> sources;
  auto it = cache.find(material.get());
  if (it != cache.end()) return it->second;
  auto copy = material ? std::make_shared<Material>(*material) : std::make_shared<Material>();
  copy->cull = CullMode::NONE;
  sources.push_back(material);
  cache.emplace(material.get(), copy);
  return copy;
}

nlohmann::json Slicer::cut_args(const RigidBody* body, const Plane& plane, const glm::vec3& keep,
                                const RigidBody* into, const std::optional<BoneAxis>& bone_axis) {
  // Objects and vectors are written as the blood service writes its own announcements.
  nlohmann::json axis = nlohmann::json::array();
  if (bone_axis) axis = {Blood::vec_arg(bone_axis->point), Blood::vec_arg(bone_axis->dir)};
  const nlohmann::json plane_arg = {plane.normal.x, plane.normal.y, plane.normal.z, plane.d};
  return {Blood::object_arg(body), plane_arg, Blood::vec_arg(keep), Blood::object_arg(into), axis};
}

float Slicer::split(RigidBody* body, const Plane& plane, const glm::vec3& keep, RigidBody* into,
                    const std::shared_ptr<Material>& flesh, const std::shared_ptr<Material>& bone,
                    const std::optional<BoneAxis>& bone_axis) {
  // A peer's replay passes whatever it received: a plane that gives no finite cut is refused
  // before anything changes, as are bodies that cannot take part.
  if (!plane_ok(plane, keep)) return -1.0f;
  if (!body || !into || body == into || !into->is_inside_tree() || !body->is_inside_tree()) return -1.0f;
  if (into->is_ancestor_of(body) || body->is_ancestor_of(into)) return -1.0f;
  for (const auto& c : into->children())
    if (dynamic_cast<MeshInstance3D*>(c.get()) || dynamic_cast<CollisionShape*>(c.get())) return -1.0f;
  if (bone_axis && (!finite(bone_axis->point) || !finite(bone_axis->dir))) return -1.0f;

  const float n_len = glm::length(plane.normal);
  const Plane world{plane.normal / n_len, plane.d / n_len};

  // 1. The plane in the body's frame; which sign is kept.
  const Transform3D body_xf = body->global_transform();
  const Plane local = world.in_frame_of(body_xf);
  const float kept_sign = world.distance(keep) >= 0.0f ? 1.0f : -1.0f;
  const int kept = kept_sign > 0.0f ? 0 : 1;
  const int off = 1 - kept;

  // 2.-3. Clip every visible mesh in its rest transform.
  std::vector<CutMesh> cuts;
  float kept_vol = 0.0f, off_vol = 0.0f;
  for (const auto& c : body->children()) {
    auto* m = dynamic_cast<MeshInstance3D*>(c.get());
    if (!m || !m->mesh() || (m->layers() & XRAY_LAYER)) continue;
    CutMesh cm;
    cm.node = m;
    cm.rest = rest_of(*m);
    cm.plane = local.in_frame_of(cm.rest);
    cm.result = clip(*m->mesh(), cm.plane);
    const glm::vec3 s = cm.rest.basis.scale();
    const float scale = std::abs(s.x * s.y * s.z);
    kept_vol += cm.result.vol[size_t(kept)] * scale;
    off_vol += cm.result.vol[size_t(off)] * scale;
    cuts.push_back(std::move(cm));
  }

  // 4. Refuse a cut without volume or one that leaves a sliver.
  const float total = kept_vol + off_vol;
  if (!(total > 0.0f) || kept_vol < MIN_SHARE * total || off_vol < MIN_SHARE * total) return -1.0f;

  // 5. The new body starts where the old one is.
  into->set_global_transform(body_xf);

  // 6. Share out the halves, gather hull points and cap the cut faces.
  std::vector<glm::vec3> body_points, into_points;
  for (CutMesh& cm : cuts) {
    MeshInstance3D* m = cm.node;
    const std::shared_ptr<Mesh>& keep_half = cm.result.halves[size_t(kept)];
    const std::shared_ptr<Mesh>& off_half = cm.result.halves[size_t(off)];
    // An empty side keeps no geometry at all, so later cuts do not find the old mesh again.
    m->set_mesh(keep_half);
    if (!keep_half) m->hide();
    if (off_half) {
      auto copy = std::make_unique<MeshInstance3D>(m->name(), off_half);
      copy->set_transform(cm.rest);
      copy->set_meta("rest", cm.rest);
      copy->set_material_override(m->material_override());
      copy->set_overlay_material(m->overlay_material());
      copy->set_layers(m->layers());
      copy->set_cast_shadow(m->cast_shadow());
      into->add_child(std::move(copy));
    }
    for (const glm::vec3& p : _points(keep_half.get())) body_points.push_back(cm.rest.xform(p));
    for (const glm::vec3& p : _points(off_half.get())) into_points.push_back(cm.rest.xform(p));

    const std::vector<glm::vec3>& ring = cm.result.ring;
    if (ring.size() < 3 || !(m->layers() & BODY_LAYER)) continue;
    const glm::vec3 n = cm.plane.normal * kept_sign;  // into the kept side
    std::optional<glm::vec3> bone_point;
    if (bone_axis) {
      const Transform3D to_mesh = cm.rest.affine_inverse();
      const glm::vec3 p = to_mesh.xform(bone_axis->point);
      const glm::vec3 dir = safe_normalized(to_mesh.basis.m * bone_axis->dir, glm::vec3(0.0f));
      const float along = glm::dot(cm.plane.normal, dir);
      if (std::abs(along) > 1e-6f) {
        const glm::vec3 from = p - dir * 10.0f;
        const float t = -cm.plane.distance(from) / along;
        if (t >= 0.0f) bone_point = from + dir * t;
      }
    }
    _cap(body, ring, -n, cm.rest, flesh, bone, bone_point);
    _cap(into, ring, n, cm.rest, flesh, bone, bone_point);
    for (const glm::vec3& p : ring) {
      body_points.push_back(cm.rest.xform(p));
      into_points.push_back(cm.rest.xform(p));
    }
  }

  // 7. Other children strictly on the far side move over with their local transforms.
  std::vector<SpatialNode*> movers;
  for (const auto& c : body->children()) {
    auto* s = dynamic_cast<SpatialNode*>(c.get());
    if (!s || dynamic_cast<CollisionShape*>(s) || s->has_meta("cap")) continue;
    if (std::any_of(cuts.begin(), cuts.end(), [&](const CutMesh& cm) { return cm.node == s; })) continue;
    if (local.distance(s->position()) * kept_sign < 0.0f) movers.push_back(s);
  }
  for (SpatialNode* s : movers) {
    const Transform3D t = s->transform();
    std::unique_ptr<Node> owned = body->remove_child(s);
    s->set_transform(t);
    into->add_child(std::move(owned));
  }

  // 8. Both bodies collide as the hulls of what they now hold.
  _shape(body, body_points);
  _shape(into, into_points);

  // 9. Peers repeat the cut with the arguments exactly as given.
  Game::get().net_fx("cut", cut_args(body, plane, keep, into, bone_axis));

  // 10.
  return kept_vol / total;
}

void Slicer::_cap(RigidBody* target, const std::vector<glm::vec3>& ring, const glm::vec3& n,
                  const Transform3D& rest, const std::shared_ptr<Material>& flesh,
                  const std::shared_ptr<Material>& bone, const std::optional<glm::vec3>& bone_point) {
  if (bone_point && bone) {
    glm::vec3 u, v;
    plane_basis(n, u, v);
    u *= BONE * 0.5f;
    v = glm::cross(n, u);
    const glm::vec3 c = *bone_point + n * (2.0f * CAP_LIFT);
    const glm::vec3 corners[4] = {c + u + v, c - u + v, c - u - v, c + u - v};
    SurfaceArrays a;
    for (int i : {0, 1, 2, 0, 2, 3}) {
      a.positions.push_back(corners[i]);
      a.normals.push_back(n);
    }
    _cap_mesh(target, std::move(a), bone, rest);
  }
  SurfaceArrays a;
  const glm::vec3 lift = n * CAP_LIFT;
  for (size_t k = 1; k + 1 < ring.size(); ++k) {
    for (const glm::vec3& p : {ring[0], ring[k], ring[k + 1]}) {
      a.positions.push_back(p + lift);
      a.normals.push_back(n);
    }
  }
  _cap_mesh(target, std::move(a), flesh, rest);
}

MeshInstance3D* Slicer::_cap_mesh(RigidBody* target, SurfaceArrays arrays,
                                  const std::shared_ptr<Material>& material, const Transform3D& rest) {
  auto mesh = std::make_shared<Mesh>();
  mesh->add_surface(std::move(arrays), both_sides(material));
  auto node = std::make_unique<MeshInstance3D>("Cut", mesh);
  node->set_transform(rest);
  node->set_meta("rest", rest);
  node->set_meta("cap", true);
  node->set_layers(CAP_LAYER);
  return target->add_child(std::move(node));
}

void Slicer::_shape(RigidBody* body, const std::vector<glm::vec3>& points) {
  // Triangle lists repeat each corner several times; the hull builder's time grows with points.
  std::vector<glm::vec3> unique = points;
  std::sort(unique.begin(), unique.end(), [](const glm::vec3& a, const glm::vec3& b) {
    return a.x < b.x || (a.x == b.x && (a.y < b.y || (a.y == b.y && a.z < b.z)));
  });
  unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
  if (unique.size() < 4) return;
  std::vector<CollisionShape*> old;
  for (const auto& c : body->children())
    if (auto* s = dynamic_cast<CollisionShape*>(c.get())) old.push_back(s);
  for (CollisionShape* s : old) body->remove_child(s);  // freed here, at once
  body->add_child(std::make_unique<CollisionShape>(std::make_shared<ConvexHullShape>(unique), "Hull"));
}
