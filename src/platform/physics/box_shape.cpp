#include "platform/physics/box_shape.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

namespace {
constexpr float kMinExtent = 0.002f;  // m; Bullet needs a positive box
}

BoxShape::BoxShape(const glm::vec3& size_m) {
  set_size(size_m);
}

void BoxShape::set_size(const glm::vec3& size_m) {
  size_ = glm::max(size_m, glm::vec3(kMinExtent));
  const glm::vec3 h = size_ * 0.5f;
  replace(std::make_unique<btBoxShape>(btVector3(h.x, h.y, h.z)));
}

float BoxShape::volume() const {
  return size_.x * size_.y * size_.z;
}

float BoxShape::inner_radius() const {
  return 0.5f * std::min({size_.x, size_.y, size_.z});
}
