#include "platform/physics/collision_shape.h"

#include "platform/physics/physics_body.h"

CollisionShape::CollisionShape(std::shared_ptr<Shape> shape, std::string name)
    : SpatialNode(std::move(name)), shape_(std::move(shape)) {
  if (shape_) shape_->add_user(this);
}

CollisionShape::~CollisionShape() {
  if (shape_) shape_->remove_user(this);
  if (owner_) owner_->colliders_changed();
}

void CollisionShape::set_shape(std::shared_ptr<Shape> shape) {
  if (shape == shape_) return;
  if (shape_) shape_->remove_user(this);
  shape_ = std::move(shape);
  if (shape_) shape_->add_user(this);
  shape_changed();
}

void CollisionShape::set_disabled(bool disabled) {
  if (disabled_ == disabled) return;
  disabled_ = disabled;
  shape_changed();
}

void CollisionShape::on_parent_changed() {
  PhysicsBody* old = owner_;
  owner_ = dynamic_cast<PhysicsBody*>(parent());
  SpatialNode::on_parent_changed();  // reports a transform change, which rebuilds the new owner
  if (old && old != owner_) old->colliders_changed();
}

void CollisionShape::global_transform_changed() {
  // Only an own change arrives here (the body moving does not notify its colliders).
  shape_changed();
}

void CollisionShape::shape_changed() {
  if (owner_) owner_->colliders_changed();
}
