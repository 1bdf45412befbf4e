#include "platform/render/mesh.h"

#include <algorithm>

#include "platform/math/math_util.h"

namespace {
void compute_normals(SurfaceArrays& a) {
  a.normals.assign(a.positions.size(), glm::vec3(0.0f));
  auto face = [&](uint32_t i0, uint32_t i1, uint32_t i2) {
    if (i0 >= a.positions.size() || i1 >= a.positions.size() || i2 >= a.positions.size()) return;
    // Clockwise front faces: the front normal is (p2 - p0) x (p1 - p0).
    const glm::vec3 n = glm::cross(a.positions[i2] - a.positions[i0], a.positions[i1] - a.positions[i0]);
    // Left unnormalised, the cross product grows with the triangle's area, so larger faces weigh
    // more in a shared vertex's normal.
    a.normals[i0] += n;
    a.normals[i1] += n;
    a.normals[i2] += n;
  };
  if (a.indices.empty()) {
    // An incomplete last triangle is skipped: 7 positions give two faces, and the seventh joins
    // none.
    for (uint32_t i = 0; i + 2 < a.positions.size(); i += 3) face(i, i + 1, i + 2);
  } else {
    for (size_t i = 0; i + 2 < a.indices.size(); i += 3)
      face(a.indices[i], a.indices[i + 1], a.indices[i + 2]);
  }
  for (glm::vec3& n : a.normals) n = safe_normalized(n, {0, 1, 0});
}
}  // namespace

int Mesh::add_surface(SurfaceArrays arrays, std::shared_ptr<Material> material) {
  // Normals whose count differs from the positions are replaced, not just empty ones; lines keep
  // what they came with.
  if (arrays.primitive == PrimitiveType::TRIANGLES && arrays.normals.size() != arrays.positions.size())
    compute_normals(arrays);
  MeshSurface s;
  if (!arrays.positions.empty()) {
    glm::vec3 lo = arrays.positions[0], hi = arrays.positions[0];
    for (const glm::vec3& p : arrays.positions) {
      lo = glm::min(lo, p);
      hi = glm::max(hi, p);
    }
    s.aabb = Aabb::from_min_max(lo, hi);
    aabb_ = surfaces_.empty() ? s.aabb : aabb_.merged(s.aabb);
  }
  // Moved only now, since the bounds above are read from these positions.
  s.arrays = std::move(arrays);
  s.material = std::move(material);
  surfaces_.push_back(std::move(s));
  ++version_;
  return int(surfaces_.size()) - 1;
}

void Mesh::set_surface_material(int i, std::shared_ptr<Material> material) {
  if (i >= 0 && i < surface_count()) surfaces_[size_t(i)].material = std::move(material);
}

void Mesh::clear_surfaces() {
  surfaces_.clear();
  aabb_ = Aabb();
  ++version_;
  // A stand-in of the old geometry stands for nothing now.
  coarse_.reset();
  coarse_detail_ = 0.0f;
  coarse_pixels_ = 0.0f;
}

void Mesh::set_coarse(std::shared_ptr<Mesh> coarse, float detail, float pixels) {
  coarse_ = coarse.get() == this ? nullptr : std::move(coarse);
  coarse_detail_ = coarse_ ? std::max(detail, 0.0f) : 0.0f;
  coarse_pixels_ = coarse_ ? std::max(pixels, 0.0f) : 0.0f;
}
