/*
 * Keeps a cylinder's clamped radius and height, and rebuilds the Bullet shape whenever they are
 * set.
 */
#include "platform/physics/cylinder_shape.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "platform/math/math_util.h"

namespace {
constexpr float kMinSize = 0.002f;  // m
}

CylinderShape::CylinderShape(float radius_m, float height_m) {
  set_size(radius_m, height_m);
}

void CylinderShape::set_size(float radius_m, float height_m) {
  radius_ = std::max(radius_m, kMinSize);
  height_ = std::max(height_m, kMinSize);
  // Bullet takes half extents, with the axis along Y: radius 0.3 and height 1.8 give (0.3, 0.9,
  // 0.3).
  replace(std::make_unique<btCylinderShape>(btVector3(radius_, 0.5f * height_, radius_)));
}

float CylinderShape::volume() const {
  return kPi * radius_ * radius_ * height_;
}

float CylinderShape::inner_radius() const {
  return std::min(radius_, 0.5f * height_);
}
