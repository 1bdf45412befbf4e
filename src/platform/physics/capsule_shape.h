#pragma once
#include "platform/physics/shape.h"

/// A capsule along the collider's Y axis, given by its radius and its total height from end to
/// end (caps included).
class CapsuleShape : public Shape {
 public:
  CapsuleShape(float radius_m = 0.5f, float height_m = 2.0f);

  ShapeKind kind() const override { return ShapeKind::CAPSULE; }
  glm::vec3 size() const override { return {radius_, height_, 0.0f}; }
  float radius() const { return radius_; }
  float height() const { return height_; }
  /// A height below twice the radius makes a sphere.
  void set_size(float radius_m, float height_m);
  float volume() const override;
  float inner_radius() const override { return radius_; }

 private:
  float radius_ = 0.0f;
  float height_ = 0.0f;
};
