#pragma once
#include "platform/physics/shape.h"

/// The convex hull of a set of points in the collider's frame; can be rebuilt at run time (cut
/// pieces, gibs). Its margin is 4 mm: Bullet's usual 4 cm is larger than the smallest pieces.
class ConvexHullShape : public Shape {
 public:
  static constexpr float MARGIN = 0.004f;  // m

  explicit ConvexHullShape(const std::vector<glm::vec3>& points = {});

  ShapeKind kind() const override { return ShapeKind::CONVEX_HULL; }
  /// The extents of the points' bounding box.
  glm::vec3 size() const override { return hi_ - lo_; }
  const std::vector<glm::vec3>& points() const override { return points_; }
  /// Rebuilds the hull; fewer than one point makes a tiny hull at the origin.
  void set_points(const std::vector<glm::vec3>& points);
  /// Half the bounding box's volume: a fair guess for the blobs of points hulls are made from.
  float volume() const override;
  float inner_radius() const override;

 private:
  std::vector<glm::vec3> points_;
  glm::vec3 lo_{0.0f};
  glm::vec3 hi_{0.0f};
};
