/*
 * Builds a fresh Bullet sphere for each radius set and hands it to replace().
 */
#include "platform/physics/sphere_shape.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "platform/math/math_util.h"

namespace {
constexpr float kMinRadius = 0.001f;  // m
}

SphereShape::SphereShape(float radius_m) {
  set_radius(radius_m);
}

void SphereShape::set_radius(float radius_m) {
  // Zero or negative input becomes 0.001 m, which keeps volume() above zero.
  radius_ = std::max(radius_m, kMinRadius);
  replace(std::make_unique<btSphereShape>(radius_));
}

float SphereShape::volume() const {
  return 4.0f / 3.0f * kPi * radius_ * radius_ * radius_;
}
