/*
 * Registers the camera with its world's RenderWorld while it is in the tree, and converts between
 * world points and viewport pixels. RenderWorld holds which camera is current, so outside the tree
 * the calls about that do nothing or answer false.
 */
#include "platform/render/camera_3d.h"

#include <glm/gtc/matrix_transform.hpp>

#include "platform/math/math_util.h"
#include "platform/render/render_world.h"
#include "platform/scene/world3d.h"

void Camera3D::on_enter_tree() {
  world_ = &world3d()->service<RenderWorld>();
  world_->add_camera(this);
}

void Camera3D::on_exit_tree() {
  if (world_) world_->remove_camera(this);
  world_ = nullptr;
}

void Camera3D::make_current() {
  if (world_) world_->set_current_camera(this);
}

void Camera3D::clear_current() {
  // Another camera may have become current meanwhile; that one is left in place.
  if (world_ && world_->current_camera() == this) world_->set_current_camera(nullptr);
}

bool Camera3D::is_current() const {
  return world_ && world_->current_camera() == this;
}

Transform3D Camera3D::view_transform() const {
  Transform3D t = global_transform().orthonormalized();
  t.origin += t.basis.x() * h_offset;
  return t;
}

glm::mat4 Camera3D::projection(float aspect) const {
  return glm::perspective(deg_to_rad(fov_deg), aspect > 0 ? aspect : 1.0f, near, far);
}

glm::vec2 Camera3D::unproject_position(const glm::vec3& p, glm::vec2 size) const {
  const glm::mat4 view = view_transform().affine_inverse().to_mat4();
  const glm::vec4 clip = projection(size.y > 0 ? size.x / size.y : 1.0f) * view * glm::vec4(p, 1.0f);
  // A point in the camera's own plane has w near 0 and no place on screen, so the division is
  // skipped.
  if (std::abs(clip.w) < 1e-6f) return {0, 0};
  const glm::vec2 ndc = glm::vec2(clip) / clip.w;
  // Pixel y grows downward while clip y grows upward, hence the flip: at 1280 x 720, ndc (0, 0.5)
  // lands on (640, 180).
  return {(ndc.x * 0.5f + 0.5f) * size.x, (0.5f - ndc.y * 0.5f) * size.y};
}

// True for points behind the camera; one exactly level with it counts as not behind.
bool Camera3D::is_position_behind(const glm::vec3& p) const {
  const Transform3D g = view_transform();
  return glm::dot(p - g.origin, -g.basis.z()) < 0.0f;
}

glm::vec3 Camera3D::project_ray_origin(glm::vec2, glm::vec2) const {
  return view_transform().origin;
}

glm::vec3 Camera3D::project_ray_normal(glm::vec2 pixel, glm::vec2 size) const {
  const float aspect = size.y > 0 ? size.x / size.y : 1.0f;
  // Half the view's height at distance 1: a fov of 90 degrees gives 1.
  const float t = std::tan(deg_to_rad(fov_deg) * 0.5f);
  const glm::vec2 ndc{(pixel.x / std::max(size.x, 1.0f)) * 2.0f - 1.0f,
                      1.0f - (pixel.y / std::max(size.y, 1.0f)) * 2.0f};
  const glm::vec3 local{ndc.x * t * aspect, ndc.y * t, -1.0f};
  return safe_normalized(global_transform().basis.xform(local), {0, 0, -1});
}
