#pragma once
#include "platform/physics/shape.h"

/// A box given by its full extents. Bullet picks the box's margin itself (smaller for small
/// boxes), so thin hands and feet keep their true size. As a part of a body with several
/// colliders the box keeps its contacts while it lies within CONTACT_REACH of what it touches,
/// so such a body can come to rest on it.
class BoxShape : public Shape {
 public:
  static constexpr float CONTACT_REACH = 0.005f;  // m

  explicit BoxShape(const glm::vec3& size_m = glm::vec3(1.0f));

  ShapeKind kind() const override { return ShapeKind::BOX; }
  glm::vec3 size() const override { return size_; }
  void set_size(const glm::vec3& size_m);
  float volume() const override;
  float inner_radius() const override;

 private:
  glm::vec3 size_;
};
