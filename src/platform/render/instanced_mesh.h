#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>
#include <vector>

#include "platform/math/aabb.h"
#include "platform/math/transform3d.h"
#include "platform/render/mesh.h"
#include "platform/scene/spatial_node.h"

class Material;
class RenderWorld;

/// One mesh drawn many times in one draw: a fixed number of slots, each with its own transform
/// (relative to the node; any scale, stretch or shear) and a colour that multiplies the albedo.
/// Only the first `visible_count` slots are drawn. Slots written during a physics tick are drawn
/// blended between their last two ticks, as physics bodies are; `reset_interpolation` makes a
/// reused slot jump instead. Writing a slot never allocates.
class InstancedMesh : public SpatialNode {
 public:
  explicit InstancedMesh(std::string name = "", std::shared_ptr<Mesh> mesh = nullptr, int instance_count = 0);

  const std::shared_ptr<Mesh>& mesh() const { return mesh_; }
  void set_mesh(std::shared_ptr<Mesh> mesh) { mesh_ = std::move(mesh); }
  /// Replaces the material of every surface when set; null draws each surface's own.
  const std::shared_ptr<Material>& material() const { return material_; }
  void set_material(std::shared_ptr<Material> m) { material_ = std::move(m); }
  /// The material a surface is drawn with (may be null: the default).
  Material* material_for_surface(int surface) const;

  int instance_count() const { return int(current_.size()); }
  /// Allocates `count` slots (none when negative), each at the identity in white. The one call
  /// that allocates; every slot starts over.
  void set_instance_count(int count);
  /// How many of the first slots are drawn: the last value set, clamped to the slot count.
  int visible_count() const;
  /// Negative: every slot.
  void set_visible_count(int count) { visible_count_ = count; }

  /// Places slot `i` (ignored out of range). A slot whose transform is not finite draws nothing.
  void set_instance_transform(int i, const Transform3D& t);
  /// The last transform written to slot `i` (the identity out of range).
  const Transform3D& instance_transform(int i) const;
  /// Multiplies the albedo of slot `i` (sRGB with alpha). A colour not finite draws nothing.
  void set_instance_color(int i, const glm::vec4& color);
  const glm::vec4& instance_color(int i) const;
  /// Draws slot `i` at its last written transform from now on, not blended from where it was.
  void reset_interpolation(int i);
  /// Slot `i` relative to the node, `fraction` of a tick past the last tick.
  Transform3D interpolated_instance_transform(int i, double fraction) const;

  /// Bounds in the node's space used for culling in place of the slots' own; a box of zero
  /// size (the default) culls by the bounds of the visible slots.
  const Aabb& custom_aabb() const { return custom_aabb_; }
  void set_custom_aabb(const Aabb& box) { custom_aabb_ = box; }
  bool has_custom_aabb() const;

  /// Thins the slots out with their distance from the camera: all are drawn up to `begin_m`,
  /// none from `end_m`, and in between each slot goes at its own fixed share of the way, so
  /// that the same slots go first as the camera backs off and none flickers. Off (the default)
  /// when `end_m` is not beyond `begin_m`. Meant for many small copies, such as grass, whose
  /// far ones cover a pixel or two each.
  void set_density_fade(float begin_m, float end_m) {
    fade_begin_m_ = begin_m;
    fade_end_m_ = end_m;
  }
  float density_fade_begin() const { return fade_begin_m_; }
  float density_fade_end() const { return fade_end_m_; }

  /// Render layer bits, matched against a camera's cull mask.
  uint32_t layers() const { return layers_; }
  void set_layers(uint32_t layers) { layers_ = layers; }
  bool cast_shadow() const { return cast_shadow_; }
  void set_cast_shadow(bool on) { cast_shadow_ = on; }

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  // The tick a slot was last written in, or never.
  static constexpr uint64_t NEVER = ~uint64_t(0);
  uint64_t tick_now() const;

  std::shared_ptr<Mesh> mesh_;
  std::shared_ptr<Material> material_;
  std::vector<Transform3D> current_;
  std::vector<Transform3D> previous_;  // as at the end of the tick before the last write
  std::vector<uint64_t> written_tick_;
  std::vector<glm::vec4> colors_;
  int visible_count_ = -1;
  Aabb custom_aabb_;
  uint32_t layers_ = 1;
  bool cast_shadow_ = true;
  float fade_begin_m_ = 0.0f;
  float fade_end_m_ = 0.0f;
  RenderWorld* world_ = nullptr;
};
