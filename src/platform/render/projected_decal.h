#pragma once
#include <cstdint>
#include <glm/glm.hpp>
#include <memory>

#include "platform/scene/spatial_node.h"

class Image;
class RenderWorld;

/// A mark projected onto whatever lies in a box centred on the node: the box is `size` wide
/// along local X, deep along local Y (the way it projects) and long along local Z. The texture
/// maps across X and Z, its first row at the -Z end, its first column at the -X end. The mark
/// changes the albedo of the surfaces it lands on before they are lit, so it is lit like them.
/// Like the meshes, it is drawn at its interpolated transform, so a decal under a physics body
/// moves with it between ticks.
class ProjectedDecal : public SpatialNode {
 public:
  explicit ProjectedDecal(std::string name = "");

  glm::vec3 size{1.0f};            ///< x width, y projection depth, z length (m)
  std::shared_ptr<Image> texture;  ///< RGBA8 (sRGB colour and coverage)
  glm::vec4 modulate{1.0f};        ///< sRGB colour and alpha multiplied into the texture
  float albedo_mix = 1.0f;         ///< 1: the decal's colour replaces the surface's where it covers
  /// 0 marks surfaces at any angle; toward 1 only surfaces facing along +Y take the mark.
  float normal_fade = 0.0f;
  float upper_fade = 0.3f;  ///< share of the half depth faded out toward the +Y face
  float lower_fade = 0.3f;  ///< share of the half depth faded out toward the -Y face
  /// Render layers of the meshes it lands on (the first 24 layers can take decals).
  uint32_t cull_mask = 0xFFFFFFFFu;
  /// Where decals overlap, the higher order is applied later (on top); ties go by creation.
  int sort_order = 0;

  /// Order of creation, for ties of `sort_order`.
  uint64_t serial() const { return serial_; }
  /// Whether there is anything to draw: a finite positive size and an RGBA8 texture.
  bool is_drawable() const;
  /// Every look setting back to a new decal's.
  void reset_look();

 protected:
  /// Takes the next creation order, as a decal made now would.
  void take_new_serial();
  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  uint64_t serial_;
  RenderWorld* world_ = nullptr;
};
