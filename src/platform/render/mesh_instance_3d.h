#pragma once
#include <cstdint>
#include <memory>

#include "platform/render/mesh.h"
#include "platform/scene/spatial_node.h"

class Material;
class RenderWorld;

/// A mesh placed in the world. Drawn with its interpolated transform (a physics body parent
/// blends its last two ticks), when visible and on a layer the camera sees.
class MeshInstance3D : public SpatialNode {
 public:
  explicit MeshInstance3D(std::string name = "", std::shared_ptr<Mesh> mesh = nullptr);

  const std::shared_ptr<Mesh>& mesh() const { return mesh_; }
  void set_mesh(std::shared_ptr<Mesh> mesh) { mesh_ = std::move(mesh); }
  /// Replaces the material of every surface when set.
  const std::shared_ptr<Material>& material_override() const { return material_override_; }
  void set_material_override(std::shared_ptr<Material> m) { material_override_ = std::move(m); }
  /// Render layer bits, matched against a camera's cull mask.
  uint32_t layers() const { return layers_; }
  void set_layers(uint32_t layers) { layers_ = layers; }
  /// Drawn once more over the instance's own surfaces (blended, at their depth, without writing
  /// depth); null: none. A custom shader there also reads the mesh-space position (`Surface.local`).
  const std::shared_ptr<Material>& overlay_material() const { return overlay_material_; }
  void set_overlay_material(std::shared_ptr<Material> m) { overlay_material_ = std::move(m); }
  bool cast_shadow() const { return cast_shadow_; }
  void set_cast_shadow(bool on) { cast_shadow_ = on; }
  /// The material a surface is drawn with: the override, else the surface's own (may be null).
  Material* material_for_surface(int surface) const;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  std::shared_ptr<Mesh> mesh_;
  std::shared_ptr<Material> material_override_;
  std::shared_ptr<Material> overlay_material_;
  uint32_t layers_ = 1;
  bool cast_shadow_ = true;
  RenderWorld* world_ = nullptr;
};
