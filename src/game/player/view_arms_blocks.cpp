// The geometry the hands are fitted against: a model's meshes as boxes, and the signed
// distances of points and finger sections from them.
#include <algorithm>
#include <cmath>
#include <limits>

#include "game/player/view_arms.h"
#include "platform/render/mesh.h"
#include "platform/render/mesh_instance_3d.h"

namespace {
constexpr const char* BLOCKS_KEY = "blocks";

void meshes_below(const Node& n, std::vector<ObjectId>& out) {
  for (const auto& c : n.children()) {
    if (dynamic_cast<const MeshInstance3D*>(c.get())) out.push_back(c->id());
    meshes_below(*c, out);
  }
}

bool finite(const glm::vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
}  // namespace

ViewArms::Blocks ViewArms::_blocks(const Node& root, const glm::vec3& near) {
  const auto* stored = std::get_if<std::vector<ObjectId>>(&root.get_meta(BLOCKS_KEY));
  if (!stored) {
    // The list is a cache kept with the node itself, made once on its first fit.
    std::vector<ObjectId> ids;
    meshes_below(root, ids);
    const_cast<Node&>(root).set_meta(BLOCKS_KEY, ids);
    stored = std::get_if<std::vector<ObjectId>>(&root.get_meta(BLOCKS_KEY));
  }
  Blocks out;
  for (ObjectId id : *stored) {
    const auto* mesh = dynamic_cast<const MeshInstance3D*>(Object::from_id(id));
    if (!mesh || !mesh->mesh()) continue;
    const Transform3D& at = mesh->global_transform();
    const glm::vec3 scale{glm::length(at.basis.x()), glm::length(at.basis.y()), glm::length(at.basis.z())};
    // A flattened or broken placement has no inside to speak of.
    if (!at.is_finite() || !finite(scale) || scale.x <= 0.0f || scale.y <= 0.0f || scale.z <= 0.0f) continue;
    const Aabb& box = mesh->mesh()->aabb();
    Block b;
    b.inv = at.affine_inverse();
    b.centre = box.center();
    b.half = box.size * 0.5f;
    b.world = at.xform(b.centre);
    b.radius = glm::length(b.half) * std::max({scale.x, scale.y, scale.z});
    if (glm::length(b.world - near) < NEAR + b.radius) out.push_back(b);
  }
  return out;
}

float ViewArms::_gap(const Blocks& blocks, const glm::vec3& p) {
  float best = std::numeric_limits<float>::infinity();
  for (const Block& b : blocks) {
    if (!(glm::length(p - b.world) - b.radius < best)) continue;
    const glm::vec3 q = glm::abs(b.inv.xform(p) - b.centre) - b.half;
    const float d = glm::length(glm::max(q, glm::vec3(0.0f))) + std::min(std::max({q.x, q.y, q.z}), 0.0f);
    best = std::min(best, d);
  }
  return best;
}

float ViewArms::_bone_gap(const Blocks& blocks, const Transform3D& at, float l, const glm::vec2& half) {
  float best = std::numeric_limits<float>::infinity();
  const std::array<float, 2> zs{l > 0.0f ? -l / 2.0f : 0.0f, -l};
  const size_t rows = l > 0.0f ? 2 : 1;
  for (size_t r = 0; r < rows; ++r)
    for (float x : {-half.x, half.x})
      for (float y : {-half.y, half.y}) best = std::min(best, _gap(blocks, at.xform({x, y, zs[r]})));
  return best;
}

float ViewArms::_bend(float start, float low, float high, const std::function<bool(float)>& clear) {
  // The slack keeps the 0.1 grid's last step from being lost to rounding.
  constexpr float SLACK = 0.001f;
  float a = std::clamp(start, low, high);
  if (!clear(a)) {
    while (a - CURL_STEP >= low - SLACK) {
      a -= CURL_STEP;
      if (clear(a)) return a;
    }
    return low;
  }
  while (a + 2.0f * CURL_STEP <= high + SLACK && clear(a + 2.0f * CURL_STEP)) a += 2.0f * CURL_STEP;
  if (a + CURL_STEP <= high + SLACK && clear(a + CURL_STEP)) a += CURL_STEP;
  return a;
}
