/*
 * Swaps a shared shape's Bullet geometry and tells the registered colliders, held as raw pointers,
 * to pick it up.
 */
#include "platform/physics/shape.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "platform/physics/collision_shape.h"

Shape::~Shape() = default;

const std::vector<glm::vec3>& Shape::points() const {
  static const std::vector<glm::vec3> kNone;
  return kNone;
}

btCollisionShape* Shape::compound_part() const {
  if (part_) return part_.get();
  return shape_.get();
}

void Shape::replace(std::unique_ptr<btConvexShape> shape, std::unique_ptr<btCollisionShape> part) {
  // The old shapes stay alive until every body has let go of them.
  std::unique_ptr<btConvexShape> old = std::move(shape_);
  std::unique_ptr<btCollisionShape> old_part = std::move(part_);
  shape_ = std::move(shape);
  part_ = std::move(part);
  // Both members already hold the new shapes, so a collider that reads them from here never gets
  // the old ones.
  for (size_t i = 0; i < users_.size(); ++i) users_[i]->shape_changed();
}

void Shape::add_user(CollisionShape* user) {
  // A repeated registration is dropped, so one remove_user() suffices and a change notifies each
  // collider once.
  if (std::find(users_.begin(), users_.end(), user) == users_.end()) users_.push_back(user);
}

void Shape::remove_user(CollisionShape* user) {
  std::erase(users_, user);
}
