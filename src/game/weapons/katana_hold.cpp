// The physical katana in two hands: made frozen, taken when both hands reach the hilt, turned
// toward the swing model's pose, put away or dropped as a loose prop.
#include "game/weapons/katana_hold.h"

#include <cmath>

#include "game/body/ragdoll_body.h"
#include "game/core/layers.h"
#include "game/weapons/katana_model.h"
#include "game/weapons/melee.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/math/math_util.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/joint_6dof.h"
#include "platform/physics/rigid_body.h"

namespace {

// Lower above upper: the joint's angular axes are free.
constexpr glm::vec3 FREE_LOWER{1.0f}, FREE_UPPER{-1.0f};
// A loose katana meets the arena and the other props.
constexpr uint32_t LOOSE_MASK = Layers::WORLD | Layers::PROPS;

}  // namespace

std::string_view KatanaHold::grip_name(Grip g) {
  switch (g) {
    case Grip::FROZEN:
      return "frozen";
    case Grip::GRIPPED:
      return "gripped";
    case Grip::LOOSE:
      return "loose";
    case Grip::NONE:
      break;
  }
  return "none";
}

std::unique_ptr<RigidBody> KatanaHold::make_body(const std::string& name, int melee_index) {
  const float hilt_z = KatanaModel::HILT[1], tip_z = KatanaModel::BLADE[1];
  auto made = std::make_unique<RigidBody>(name);
  made->set_mass(KATANA_KG);
  made->set_collision_layer(WeaponPickup::HELD_LAYER);
  made->set_collision_mask(Layers::WORLD);
  auto* shape = made->make_child<CollisionShape>(
      std::make_shared<BoxShape>(glm::vec3(KATANA_W, KATANA_H, hilt_z - tip_z)));
  shape->set_position({0.0f, 0.0f, 0.5f * (hilt_z + tip_z)});
  made->set_meta("melee", int64_t(melee_index));
  made->set_frozen(true);
  return made;
}

std::vector<glm::vec3> KatanaHold::grip_points(const Transform3D& wanted) {
  return {wanted.xform({0.0f, 0.0f, Melee::HILT_HANDS[0]}), wanted.xform({0.0f, 0.0f, Melee::HILT_HANDS[1]})};
}

void KatanaHold::take(RigidBody& k, Melee& melee, const Transform3D& wanted, const RagdollBody& body) {
  forget();
  k.set_global_transform(wanted);
  for (RigidBody* part : body.parts())
    if (part) k.add_collision_exception_with(part);
  if (SpatialNode* m = melee.model.get()) {
    if (m->parent() != &k) {
      std::unique_ptr<Node> moved = m->parent() ? m->parent()->remove_child(m) : nullptr;
      if (moved) k.add_child(std::move(moved));
    }
    m->set_transform(Transform3D());
    m->set_visible(true);
  }
  melee.held = &k;
  _katana = &k;
}

void KatanaHold::tick(const Transform3D& eye, Melee& melee, RagdollBody& body, float delta) {
  RigidBody* k = _katana.get();
  if (!k || k->is_queued_for_deletion()) return;
  // 1.
  const Transform3D wanted = eye.orthonormalized() * melee.pose();
  RigidBody* right = body.part(RagdollBody::R_HAND);
  RigidBody* left = body.part(RagdollBody::L_HAND);
  if (_joints.empty()) {
    if (!k->is_frozen()) return;  // loose: it lies where it fell
    // 2. Frozen at its wanted place while the hands come to the hilt.
    k->set_global_transform(wanted);
    if (right && left) _take_in_hands(wanted, *k, *right, *left, body);
    return;
  }
  // 3.
  _turn(eye.orthonormalized(), melee, *k, right, delta);
}

bool KatanaHold::_take_in_hands(const Transform3D& wanted, RigidBody& k, RigidBody& right, RigidBody& left,
                                RagdollBody& body) {
  const std::vector<glm::vec3> at = grip_points(wanted);
  const glm::vec3 hr = right.global_position(), hl = left.global_position();
  if (glm::distance(hr, at[0]) > KATANA_TAKE || glm::distance(hl, at[1]) > KATANA_TAKE) return false;
  const glm::vec3 z = safe_normalized(hl - hr, wanted.basis.z());
  const glm::vec3 wx = wanted.basis.orthonormalized().x();
  const glm::vec3 x = safe_normalized(wx - z * glm::dot(wx, z), glm::vec3(1.0f, 0.0f, 0.0f));
  const Basis grip(x, glm::cross(z, x), z);
  k.set_global_transform(Transform3D(grip, hr - grip.xform({0.0f, 0.0f, Melee::HILT_HANDS[0]})));
  k.set_frozen(false);
  k.set_linear_velocity(right.linear_velocity());
  for (RigidBody* hand : {&right, &left}) {
    auto joint = std::make_unique<Joint6DOF>(JOINT_NAME);
    joint->set_angular_limits(FREE_LOWER, FREE_UPPER);
    joint->set_bodies(hand, &k);
    // Placed before it joins the tree: the joint takes its anchor from where it enters.
    joint->set_position(body.to_local(hand->global_position()));
    _joints.emplace_back(body.add_child(std::move(joint)));
  }
  return true;
}

void KatanaHold::_turn(const Transform3D& eye, Melee& melee, RigidBody& k, RigidBody* right, float delta) {
  // The damping works on the turn the swing itself makes: damped against standing still, the
  // blade lagged a moving pose by TURN_D / TURN_K of a second, 100 degrees at a cut's pace, and
  // met the head where the swing passes the chest.
  const Basis now = k.global_transform().basis.orthonormalized();
  const glm::quat wanted = (eye * melee.pose()).basis.orthonormalized().quat();
  glm::vec3 turn_rate(0.0f);
  if (delta > 0.0f) {
    const glm::quat next = (eye * melee.pose(delta)).basis.orthonormalized().quat();
    turn_rate = RagdollBody::_quat_to_vec(next * glm::inverse(wanted)) / delta;
  }
  const glm::vec3 err = RagdollBody::_quat_to_vec(wanted * glm::inverse(now.quat()));
  const glm::vec3 acc = err * KATANA_TURN_K + (turn_rate - k.angular_velocity()) * KATANA_TURN_D;
  const glm::vec3 axis = now.z();
  const glm::vec3 roll = axis * glm::dot(acc, axis);
  glm::vec3 torque = (acc - roll) * KATANA_I + roll * KATANA_I_ROLL;
  const float len = glm::length(torque);
  if (!std::isfinite(len)) return;
  if (len > KATANA_TURN_T) torque *= KATANA_TURN_T / len;
  k.apply_torque(torque);
  if (right) right->apply_torque(-torque);
}

void KatanaHold::put_away(Melee* melee, Node* home) {
  RigidBody* k = _katana.get();
  if (melee) {
    // The model goes back under its home before its carrier is freed.
    if (SpatialNode* m = melee->model.get(); m && home && m->parent() != home) {
      std::unique_ptr<Node> moved = m->parent() ? m->parent()->remove_child(m) : nullptr;
      if (moved) home->add_child(std::move(moved));
      m->set_transform(Transform3D());
    }
    melee->held = {};
  }
  forget();
  if (k) k->free_later();
  _katana = {};
}

void KatanaHold::drop() {
  RigidBody* k = _katana.get();
  if (!k || !k->is_inside_tree() || grip() == Grip::LOOSE) return;
  for (const Handle<Joint>& j : _joints)
    if (Joint* joint = j.get()) joint->free_later();
  _joints.clear();
  k->set_frozen(false);
  k->set_collision_layer(Layers::PROPS);
  k->set_collision_mask(LOOSE_MASK);
}

void KatanaHold::forget() {
  for (const Handle<Joint>& j : _joints)
    if (Joint* joint = j.get()) joint->free_later();
  _joints.clear();
}

RigidBody* KatanaHold::body() const {
  RigidBody* k = _katana.get();
  return k && !k->is_queued_for_deletion() ? k : nullptr;
}

KatanaHold::Grip KatanaHold::grip() const {
  const RigidBody* k = body();
  if (!k) return Grip::NONE;
  if (!_joints.empty()) return Grip::GRIPPED;
  return k->is_frozen() ? Grip::FROZEN : Grip::LOOSE;
}
