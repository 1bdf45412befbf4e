/*
 * Links a joint with its two bodies both ways, and enters it in the physics world or takes it out
 * as the tree or the bodies change.
 */
#include "platform/physics/joint.h"

#include <algorithm>

#include "platform/physics/physics_body.h"
#include "platform/physics/physics_world.h"
#include "platform/scene/world3d.h"

Joint::Joint(std::string name) : SpatialNode(std::move(name)) {}

Joint::~Joint() {
  release();
  unlink(a_);
  unlink(b_);
}

void Joint::set_bodies(PhysicsBody* a, PhysicsBody* b) {
  if (a == a_ && b == b_) return;
  // Comes out of the world while a_ and b_ still name the old bodies.
  if (world_) world_->remove_joint(this);
  unlink(a_);
  unlink(b_);
  a_ = a;
  // The same body given twice counts as A alone, so it is linked once.
  b_ = b == a ? nullptr : b;
  link(a_);
  link(b_);
  if (is_inside_tree() && world3d()) world3d()->service<PhysicsWorld>().add_joint(this);
}

void Joint::release() {
  if (world_) world_->remove_joint(this);
}

void Joint::set_exclude_bodies_from_collision(bool exclude) {
  if (exclude_ == exclude) return;
  exclude_ = exclude;
  if (world_) world_->joint_changed(this);
}

void Joint::on_enter_tree() {
  if (World3D* w = world3d()) w->service<PhysicsWorld>().add_joint(this);
}

void Joint::on_exit_tree() {
  if (world_) world_->remove_joint(this);
}

// Clears the pointers so that a later unlink does not reach into the destroyed body.
void Joint::body_gone(PhysicsBody* body) {
  // The body is being destroyed and has left its world already.
  if (a_ == body) a_ = nullptr;
  if (b_ == body) b_ = nullptr;
}

void Joint::link(PhysicsBody* body) {
  if (body) body->joints_.push_back(this);
}

void Joint::unlink(PhysicsBody* body) {
  if (body) std::erase(body->joints_, this);
}

void Joint::swap_solve_order(Joint& other) {
  if (world_ && world_ == other.world_) world_->swap_solve_order(this, &other);
}
