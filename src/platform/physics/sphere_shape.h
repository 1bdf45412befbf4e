/*
 * Describes a sphere by one radius, from which its size, volume and inner radius follow.
 */
#pragma once
#include "platform/physics/shape.h"

/// A sphere about the collider's origin.
class SphereShape : public Shape {
 public:
  explicit SphereShape(float radius_m = 0.5f);

  ShapeKind kind() const override { return ShapeKind::SPHERE; }
  glm::vec3 size() const override { return {radius_, 0.0f, 0.0f}; }
  float radius() const { return radius_; }
  void set_radius(float radius_m);
  float volume() const override;
  float inner_radius() const override { return radius_; }

 private:
  // In metres; the constructor fills it through set_radius().
  float radius_;
};
