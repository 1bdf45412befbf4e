#include "platform/physics/shape.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "platform/physics/collision_shape.h"

Shape::~Shape() = default;

const std::vector<glm::vec3>& Shape::points() const {
  static const std::vector<glm::vec3> kNone;
  return kNone;
}

void Shape::replace(std::unique_ptr<btConvexShape> shape) {
  // The old shape stays alive until every body has let go of it.
  std::unique_ptr<btConvexShape> old = std::move(shape_);
  shape_ = std::move(shape);
  for (size_t i = 0; i < users_.size(); ++i) users_[i]->shape_changed();
}

void Shape::add_user(CollisionShape* user) {
  if (std::find(users_.begin(), users_.end(), user) == users_.end()) users_.push_back(user);
}

void Shape::remove_user(CollisionShape* user) {
  std::erase(users_, user);
}
