/*
 * Builds a Bullet hull from a point list and keeps the points' bounding box, from which volume and
 * inner radius are estimated.
 */
#include "platform/physics/convex_hull_shape.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

ConvexHullShape::ConvexHullShape(const std::vector<glm::vec3>& points) {
  set_points(points);
}

void ConvexHullShape::set_points(const std::vector<glm::vec3>& points) {
  points_ = points;
  // Gives front() below a point to read when the list is empty.
  if (points_.empty()) points_.push_back(glm::vec3(0.0f));
  lo_ = hi_ = points_.front();
  auto hull = std::make_unique<btConvexHullShape>();
  for (const glm::vec3& p : points_) {
    lo_ = glm::min(lo_, p);
    hi_ = glm::max(hi_, p);
    hull->addPoint(btVector3(p.x, p.y, p.z), false);
  }
  hull->recalcLocalAabb();
  if (points_.size() > 4) hull->optimizeConvexHull();  // keeps only the hull's corners
  hull->setMargin(MARGIN);
  replace(std::move(hull));
}

float ConvexHullShape::volume() const {
  const glm::vec3 s = hi_ - lo_;
  // A 2 x 1 x 1 m box gives 1 cubic metre; a flat one gives 1e-9, not zero.
  return std::max(0.5f * s.x * s.y * s.z, 1e-9f);
}

float ConvexHullShape::inner_radius() const {
  const glm::vec3 s = hi_ - lo_;
  return std::max(0.25f * std::min({s.x, s.y, s.z}), MARGIN);
}
