/*
 * Keeps four parallel arrays with one entry per slot, which `set_instance_count` sizes and resets
 * together. A transform write stores the new place and, on the slot's first write in a tick, saves
 * the old one; the interpolated read blends the two while that tick is the latest. Entering the
 * tree registers the node with the `RenderWorld`, and leaving it takes the node out again.
 */
#include "platform/render/instanced_mesh.h"

#include <algorithm>

#include "platform/render/render_world.h"
#include "platform/scene/scene.h"
#include "platform/scene/world3d.h"

namespace {
// Handed out by reference for slots out of range, so both need static lifetime.
const Transform3D kIdentity;
const glm::vec4 kWhite{1.0f};
}  // namespace

InstancedMesh::InstancedMesh(std::string name, std::shared_ptr<Mesh> mesh, int instance_count)
    : SpatialNode(std::move(name)), mesh_(std::move(mesh)) {
  set_instance_count(instance_count);
}

Material* InstancedMesh::material_for_surface(int surface) const {
  // The override is returned before the mesh and index checks, so it applies even without a mesh.
  if (material_) return material_.get();
  if (!mesh_ || surface < 0 || surface >= mesh_->surface_count()) return nullptr;
  return mesh_->surface_material(surface).get();
}

void InstancedMesh::set_instance_count(int count) {
  const size_t n = size_t(std::max(count, 0));
  current_.assign(n, kIdentity);
  previous_.assign(n, kIdentity);
  written_tick_.assign(n, NEVER);
  colors_.assign(n, kWhite);
}

int InstancedMesh::visible_count() const {
  const int n = instance_count();
  // The stored wish is not clamped: 10 with 5 slots gives 5, and 10 again once there are 20.
  return visible_count_ < 0 ? n : std::min(visible_count_, n);
}

uint64_t InstancedMesh::tick_now() const {
  const Scene* s = scene();
  return s ? s->ticks_done() : 0;
}

void InstancedMesh::set_instance_transform(int i, const Transform3D& t) {
  if (i < 0 || i >= instance_count()) return;
  const size_t k = size_t(i);
  const uint64_t now = tick_now();
  // The first write of a tick keeps the slot's place as the previous tick left it.
  if (written_tick_[k] == NEVER) {
    // A slot never written has no earlier place, so it starts at `t` rather than sliding in from
    // the identity.
    previous_[k] = t;
  } else if (written_tick_[k] != now) {
    // A slot left at x = 0, then written 1 and 3 in one tick, keeps 0 here, as the second write
    // skips both branches.
    previous_[k] = current_[k];
  }
  written_tick_[k] = now;
  current_[k] = t;
}

const Transform3D& InstancedMesh::instance_transform(int i) const {
  return i >= 0 && i < instance_count() ? current_[size_t(i)] : kIdentity;
}

void InstancedMesh::set_instance_color(int i, const glm::vec4& color) {
  if (i >= 0 && i < instance_count()) colors_[size_t(i)] = color;
}

const glm::vec4& InstancedMesh::instance_color(int i) const {
  return i >= 0 && i < instance_count() ? colors_[size_t(i)] : kWhite;
}

void InstancedMesh::reset_interpolation(int i) {
  if (i >= 0 && i < instance_count()) previous_[size_t(i)] = current_[size_t(i)];
}

Transform3D InstancedMesh::interpolated_instance_transform(int i, double fraction) const {
  if (i < 0 || i >= instance_count()) return kIdentity;
  const size_t k = size_t(i);
  // Only a slot moved in the last tick is between two places; the others stand where they were
  // last put. The matrices are blended entry by entry, which keeps any stretch or shear.
  if (written_tick_[k] != tick_now()) return current_[k];
  const float f = float(fraction);
  const Transform3D& a = previous_[k];
  const Transform3D& b = current_[k];
  // From x = 0 to 3, a fraction of 0.5 gives 1.5.
  return Transform3D(Basis(a.basis.m + (b.basis.m - a.basis.m) * f), glm::mix(a.origin, b.origin, f));
}

bool InstancedMesh::has_custom_aabb() const {
  return custom_aabb_.size.x > 0.0f || custom_aabb_.size.y > 0.0f || custom_aabb_.size.z > 0.0f;
}

void InstancedMesh::on_enter_tree() {
  world_ = &world3d()->service<RenderWorld>();
  world_->add_instanced_mesh(this);
}

void InstancedMesh::on_exit_tree() {
  // The world was given a raw pointer to this node, so it must be withdrawn here.
  if (world_) world_->remove_instanced_mesh(this);
  world_ = nullptr;
}
