#include "platform/physics/box_shape.h"

// Bullet's inline btBoxShape::getPlane, emitted in this file for the subclass below, leaves its
// plane unset for an index outside 0..5, which GCC reports as maybe used uninitialised.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

namespace {
constexpr float kMinExtent = 0.002f;  // m; Bullet needs a positive box

// The same box with bounds CONTACT_REACH wider on every side. Bullet's compound keeps a
// collision pair per part, and ends a part's pair, with its contact points, as soon as the
// part's bounds no longer overlap the other body's. A part resting on a floor is pushed out to
// exactly touching, so its exact bounds come apart every few ticks: the contact goes, the body
// drops onto it again and is pushed back up, and it never comes to rest.
class CompoundPartBox : public btBoxShape {
 public:
  explicit CompoundPartBox(const btVector3& half) : btBoxShape(half) {}

  void getAabb(const btTransform& t, btVector3& lo, btVector3& hi) const override {
    btTransformAabb(getHalfExtentsWithoutMargin(), getMargin() + BoxShape::CONTACT_REACH, t, lo, hi);
  }
};
}  // namespace

BoxShape::BoxShape(const glm::vec3& size_m) {
  set_size(size_m);
}

void BoxShape::set_size(const glm::vec3& size_m) {
  size_ = glm::max(size_m, glm::vec3(kMinExtent));
  const btVector3 h(0.5f * size_.x, 0.5f * size_.y, 0.5f * size_.z);
  replace(std::make_unique<btBoxShape>(h), std::make_unique<CompoundPartBox>(h));
}

float BoxShape::volume() const {
  return size_.x * size_.y * size_.z;
}

float BoxShape::inner_radius() const {
  return 0.5f * std::min({size_.x, size_.y, size_.z});
}
