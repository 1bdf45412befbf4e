/*
 * Keeps a scene node and its Bullet body in step, in both directions. A transform set by code
 * reaches Bullet through teleport; after a step the world calls write_back on active dynamic
 * bodies, then record_tick, which feeds the blended transform used for drawing. Changes to layer,
 * mask, exceptions or colliders are stored here first and then passed to the world, which reads
 * the new values as it redoes pairs and bounds.
 */
#include "platform/physics/physics_body.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "platform/physics/bullet_convert.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/joint.h"
#include "platform/physics/physics_world.h"
#include "platform/scene/world3d.h"

PhysicsBody::PhysicsBody(std::string name) : SpatialNode(std::move(name)) {
  empty_ = std::make_unique<btEmptyShape>();
  btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, empty_.get());
  info.m_friction = friction_;
  info.m_restitution = bounce_;
  body_ = BlockPool::make<btRigidBody>(info);
  body_->setUserPointer(this);
  // An ancestor's move teleports the body too.
  set_notify_transform(true);
}

PhysicsBody::~PhysicsBody() {
  // Comes first: remove_body takes down the joints on this body and pulls it out of Bullet's
  // world, which needs body_ and the joints' pointers intact.
  if (world_) world_->remove_body(this);
  for (PhysicsBody* other : exceptions_) std::erase(other->exceptions_, this);
  exceptions_.clear();
  for (Joint* j : joints_) j->body_gone(this);
  joints_.clear();
  // Our colliders die after us (the base class owns them): they must not call back.
  for (const auto& c : children())
    if (auto* shape = dynamic_cast<CollisionShape*>(c.get())) shape->owner_ = nullptr;
}

PhysicsBody* PhysicsBody::body_of(const btCollisionObject* object) {
  return object ? static_cast<PhysicsBody*>(object->getUserPointer()) : nullptr;
}

void PhysicsBody::set_collision_layer(uint32_t layer) {
  if (layer_ == layer) return;
  layer_ = layer;
  refresh_pairs();
}

void PhysicsBody::set_collision_mask(uint32_t mask) {
  if (mask_ == mask) return;
  mask_ = mask;
  refresh_pairs();
}

bool PhysicsBody::collides_with(const PhysicsBody& other) const {
  // One side is enough: layer 1 with mask 0 against layer 2 with mask 1 gives 1 & 1, so the two
  // collide.
  if (!((layer_ & other.mask_) || (other.layer_ & mask_))) return false;
  for (const Joint* j : joints_)
    if (j->active_ && j->exclude_ && (j->a_ == &other || j->b_ == &other)) return false;
  return !has_collision_exception_with(&other);
}

void PhysicsBody::add_collision_exception_with(PhysicsBody* other) {
  if (!other || other == this || has_collision_exception_with(other)) return;
  exceptions_.push_back(other);
  other->exceptions_.push_back(this);
  // A pair that overlaps already would stay in Bullet's cache, so it is taken out by hand.
  if (world_ && world_ == other->world_) world_->drop_pair(this, other);
}

void PhysicsBody::remove_collision_exception_with(PhysicsBody* other) {
  if (!other || !has_collision_exception_with(other)) return;
  std::erase(exceptions_, other);
  std::erase(other->exceptions_, this);
  if (world_ && world_ == other->world_) world_->restore_pair(this, other);
}

bool PhysicsBody::has_collision_exception_with(const PhysicsBody* other) const {
  return std::find(exceptions_.begin(), exceptions_.end(), other) != exceptions_.end();
}

void PhysicsBody::set_rolling_friction(float lever_m) {
  // NaN, infinity and negative levers all become 0.
  rolling_friction_ = std::isfinite(lever_m) ? std::max(lever_m, 0.0f) : 0.0f;
  body_->setRollingFriction(rolling_friction_);
}

void PhysicsBody::set_friction(float friction) {
  friction_ = std::max(friction, 0.0f);
  body_->setFriction(friction_);
}

void PhysicsBody::set_bounce(float bounce) {
  bounce_ = std::clamp(bounce, 0.0f, 1.0f);
  body_->setRestitution(bounce_);
}

CollisionShape* PhysicsBody::collider(int shape_index) const {
  if (shape_index < 0 || size_t(shape_index) >= colliders_.size()) return nullptr;
  return colliders_[size_t(shape_index)];
}

Transform3D PhysicsBody::interpolated_transform(double fraction) const {
  if (!world_ || !interpolate_) return global_transform();
  Blend& b = blend_;
  if (b.at_known && b.fraction == fraction) return b.at;
  // The quaternions are cached apart from the blend, so another fraction within the same tick
  // repeats only the interpolation.
  if (!b.previous_known) b.previous_q = previous_.basis.quat();
  if (!b.current_known) b.current_q = current_.basis.quat();
  b.previous_known = b.current_known = true;
  b.at = Transform3D::interpolate(previous_, b.previous_q, current_, b.current_q, float(fraction));
  b.fraction = fraction;
  b.at_known = true;
  return b.at;
}

void PhysicsBody::reset_interpolation() {
  current_ = global_transform();
  previous_ = current_;
  blend_.previous_known = blend_.current_known = blend_.at_known = false;
}

void PhysicsBody::on_enter_tree() {
  tree_depth_ = 0;
  for (Node* p = parent(); p; p = p->parent()) ++tree_depth_;
  if (World3D* w = world3d()) w->service<PhysicsWorld>().add_body(this);
}

void PhysicsBody::on_exit_tree() {
  if (world_) world_->remove_body(this);
}

// A body that is not dynamic but sits under a simulated one still teleports during the write-back,
// and so follows its parent.
void PhysicsBody::global_transform_changed() {
  // The world writing simulated transforms back must not teleport what it just moved.
  if (world_ && world_->is_syncing() && is_dynamic()) return;
  teleport();
}

// Bullet's origin is the centre of mass: an unrotated node at (0, 1, 0) with com_ (0, 0.5, 0)
// gives (0, 1.5, 0).
btTransform PhysicsBody::node_to_bt() const {
  btTransform t = to_bt(global_transform());
  t.setOrigin(t * to_bt(com_));
  return t;
}

void PhysicsBody::teleport() {
  const btTransform t = node_to_bt();
  body_->setWorldTransform(t);
  if (is_dynamic()) {
    body_->setInterpolationWorldTransform(t);
    body_->activate(true);
  }
  if (world_) world_->moved(this);
}

void PhysicsBody::write_back() {
  Transform3D t = from_bt(body_->getWorldTransform());
  // Undoes node_to_bt, with the offset turned by the simulated rotation.
  t.origin -= t.basis.xform(com_);
  set_global_transform(t);
}

void PhysicsBody::fetch_node() const {
  constexpr size_t kCacheLine = 64;  // bytes fetched from memory at a time
  const auto* bytes = reinterpret_cast<const char*>(this);
  for (size_t at = 0; at < sizeof(PhysicsBody); at += kCacheLine) __builtin_prefetch(bytes + at);
}

// Runs after write_back in the tick; before it, the new pose would be recorded one tick late.
void PhysicsBody::record_tick() {
  previous_ = current_;
  current_ = global_transform();
  // The rotation known of the current transform is now the previous one's.
  blend_.previous_q = blend_.current_q;
  blend_.previous_known = blend_.current_known;
  blend_.current_known = blend_.at_known = false;
}

void PhysicsBody::set_center_offset(const glm::vec3& com) {
  if (com_ == com) return;
  com_ = com;
  // The compound's parts shift by -com_ while teleport moves Bullet's origin by the turned com_,
  // so the colliders stay where they were in the world.
  colliders_changed();
  teleport();
}

void PhysicsBody::refresh_pairs() {
  if (world_) world_->refresh_body(this);
}

void PhysicsBody::colliders_changed() {
  colliders_.clear();
  for (const auto& c : children()) {
    auto* shape = dynamic_cast<CollisionShape*>(c.get());
    if (shape && shape->owner_ == this && !shape->is_disabled() && shape->shape() &&
        shape->shape()->bt_shape())
      colliders_.push_back(shape);
  }
  btCollisionShape* use = empty_.get();
  // Held until the function returns: Bullet's body points at the old compound up to
  // setCollisionShape, and shape_changed then clears the pairs made for it.
  std::unique_ptr<btCompoundShape> old_compound = std::move(compound_);
  if (colliders_.size() == 1 && colliders_[0]->transform() == Transform3D() && com_ == glm::vec3(0.0f)) {
    // One collider at the body's origin: Bullet collides with the shape itself, no compound.
    use = colliders_[0]->shape()->bt_shape();
  } else if (!colliders_.empty()) {
    // From 9 parts on, the compound keeps a bounding tree over them; up to 8 it does without.
    compound_ = std::make_unique<btCompoundShape>(colliders_.size() > 8);
    const Transform3D shift(Basis(), -com_);
    // Parts go in by colliders_ order, so the child index Bullet reports for a hit is the one
    // collider() takes.
    for (CollisionShape* c : colliders_)
      compound_->addChildShape(to_bt(shift * c->transform()), c->shape()->compound_part());
    use = compound_.get();
  }
  // Set before shape_changed, which recomputes the bounds from the body's current shape.
  body_->setCollisionShape(use);
  if (world_) world_->shape_changed(this);
  shapes_rebuilt();
}
