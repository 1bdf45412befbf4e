#pragma once
#include <cstdint>
#include <glm/glm.hpp>

#include "platform/scene/spatial_node.h"

class RenderWorld;

/// A perspective view into the world along -Z. The first camera of a world becomes current;
/// the current camera is also where positional sound is heard.
class Camera3D : public SpatialNode {
 public:
  explicit Camera3D(std::string name = "") : SpatialNode(std::move(name)) {}

  float fov_deg = 75.0f;  ///< vertical field of view
  float near = 0.05f;     ///< m
  float far = 4000.0f;    ///< m
  /// Render layers this camera sees.
  uint32_t cull_mask = 0xFFFFFFFFu;
  /// Far depth of field: what lies beyond `dof_blur_far_distance` blurs, fully past a further
  /// `dof_blur_far_transition` metres. `dof_blur_amount` 1 blurs over a disc of 64 pixels radius
  /// at 720 lines (scaled with the image height).
  bool dof_blur_far_enabled = false;
  float dof_blur_far_distance = 10.0f;   ///< m
  float dof_blur_far_transition = 5.0f;  ///< m
  float dof_blur_amount = 0.1f;
  /// Shifts the view sideways along the camera's own right axis by this many metres without
  /// turning it, so the picture moves the other way (a stage that shows its subject off centre).
  float h_offset = 0.0f;

  void make_current();
  /// Stops being current (the world then shows nothing until another camera is made current).
  void clear_current();
  bool is_current() const;
  /// Where the view is taken from: the global transform, orthonormalised, moved by `h_offset`.
  Transform3D view_transform() const;
  /// Projection for a view of `aspect` = width / height (OpenGL clip space).
  glm::mat4 projection(float aspect) const;
  /// Where a world point appears in a viewport of `size` pixels (origin top-left).
  glm::vec2 unproject_position(const glm::vec3& world_point, glm::vec2 size) const;
  /// Whether a world point lies in front of the camera.
  bool is_position_behind(const glm::vec3& world_point) const;
  /// The ray through a viewport pixel: origin and unit direction in world space.
  glm::vec3 project_ray_origin(glm::vec2 pixel, glm::vec2 size) const;
  glm::vec3 project_ray_normal(glm::vec2 pixel, glm::vec2 size) const;

 protected:
  void on_enter_tree() override;
  void on_exit_tree() override;

 private:
  RenderWorld* world_ = nullptr;
};
