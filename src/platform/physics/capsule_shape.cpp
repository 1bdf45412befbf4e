/*
 * Clamps a capsule's radius and height to a valid shape, then hands Bullet a matching capsule and
 * computes the volume.
 */
#include "platform/physics/capsule_shape.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "platform/math/math_util.h"

namespace {
constexpr float kMinRadius = 0.001f;  // m
}

CapsuleShape::CapsuleShape(float radius_m, float height_m) {
  set_size(radius_m, height_m);
}

void CapsuleShape::set_size(float radius_m, float height_m) {
  radius_ = std::max(radius_m, kMinRadius);
  // Radius 0.5 with height 0.8 gives height 1.0, so the cylinder length can't go negative.
  height_ = std::max(height_m, 2.0f * radius_);
  // Bullet's capsule takes the length of the cylinder between the two caps.
  replace(std::make_unique<btCapsuleShape>(radius_, height_ - 2.0f * radius_));
}

float CapsuleShape::volume() const {
  const float cylinder = height_ - 2.0f * radius_;
  return kPi * radius_ * radius_ * (cylinder + 4.0f / 3.0f * radius_);
}
