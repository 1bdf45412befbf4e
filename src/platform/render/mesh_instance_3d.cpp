/*
 * Registers a mesh instance with its world's render service while in the tree, and resolves which
 * material a surface draws with.
 */
#include "platform/render/mesh_instance_3d.h"

#include "platform/render/render_world.h"
#include "platform/scene/world3d.h"

MeshInstance3D::MeshInstance3D(std::string name, std::shared_ptr<Mesh> mesh)
    : SpatialNode(std::move(name)), mesh_(std::move(mesh)) {}

Material* MeshInstance3D::material_for_surface(int surface) const {
  // The override is returned before the index is checked, so it applies even without a mesh.
  if (material_override_) return material_override_.get();
  if (!mesh_ || surface < 0 || surface >= mesh_->surface_count()) return nullptr;
  return mesh_->surface_material(surface).get();
}

void MeshInstance3D::on_enter_tree() {
  world_ = &world3d()->service<RenderWorld>();
  world_->add_instance(this);
}

void MeshInstance3D::on_exit_tree() {
  if (world_) world_->remove_instance(this);
  world_ = nullptr;
}
