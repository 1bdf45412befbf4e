// The physical katana held by the body's two hands: frozen at its wanted place until both
// hands reach the hilt, then joined to them and turned toward the swing model's pose.
#include <algorithm>
#include <cmath>
#include <memory>

#include "game/player/player.h"
#include "game/player/player_body.h"
#include "game/weapons/katana_model.h"
#include "game/weapons/melee.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/math/math_util.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/joint_6dof.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera_3d.h"

namespace {

constexpr float KATANA_W = 0.03f;  // m, the box across the blade
constexpr float KATANA_H = 0.045f;
// Lower above upper: the joint's angular axes are free.
constexpr glm::vec3 FREE_LOWER{1.0f}, FREE_UPPER{-1.0f};

}  // namespace

void Player::_arm_katana(bool on) {
  // Nothing when it already is as asked (a katana freed elsewhere leaves its joints to forget).
  if (on == (katana.get() != nullptr) && (on || _katana_joints.empty())) return;
  if (!on) {
    for (const Handle<Joint>& j : _katana_joints)
      if (Joint* joint = j.get()) joint->free_later();
    _katana_joints.clear();
    RigidBody* k = katana.get();
    if (melee) {
      // The view model goes back under the holder before its carrier is freed.
      if (SpatialNode* m = melee->model.get(); m && holder && m->parent() != holder) {
        std::unique_ptr<Node> moved = m->parent()->remove_child(m);
        holder->add_child(std::move(moved));
        m->set_transform(Transform3D());
      }
      melee->held = {};
    }
    if (k) k->free_later();
    katana = {};
    return;
  }
  PlayerBody* b = body.get();
  if (!b || !melee || !cam || !parent()) return;
  const float hilt_z = KatanaModel::HILT[1], tip_z = KatanaModel::BLADE[1];
  auto made = std::make_unique<RigidBody>("Katana");
  made->set_mass(KATANA_KG);
  made->set_collision_layer(WeaponPickup::HELD_LAYER);
  made->set_collision_mask(1);
  auto* shape = made->make_child<CollisionShape>(
      std::make_shared<BoxShape>(glm::vec3(KATANA_W, KATANA_H, hilt_z - tip_z)));
  shape->set_position({0.0f, 0.0f, 0.5f * (hilt_z + tip_z)});
  made->set_meta("melee", int64_t(melee->index));
  made->set_frozen(true);
  made->set_global_transform(cam->global_transform() * melee->pose());
  RigidBody* k = parent()->add_child(std::move(made));
  for (RigidBody* part : b->parts)
    if (part) k->add_collision_exception_with(part);
  if (SpatialNode* m = melee->model.get()) {
    std::unique_ptr<Node> moved = m->parent()->remove_child(m);
    k->add_child(std::move(moved));
    m->set_transform(Transform3D());
    m->set_visible(true);
  }
  melee->held = k;
  katana = k;
}

void Player::_katana_tick(float delta) {
  RigidBody* k = katana.get();
  PlayerBody* b = body.get();
  if (!k || !b || !melee || !cam) return;
  // 1.
  const Transform3D w = cam->global_transform().orthonormalized() * melee->pose();
  RigidBody* right = b->parts[RagdollBody::R_HAND];
  RigidBody* left = b->parts[RagdollBody::L_HAND];
  if (_katana_joints.empty()) {
    // 2. Frozen at its wanted place while the hands come to the hilt.
    k->set_global_transform(w);
    const glm::vec3 at_r = w.xform({0.0f, 0.0f, Melee::HILT_HANDS[0]});
    const glm::vec3 at_l = w.xform({0.0f, 0.0f, Melee::HILT_HANDS[1]});
    if (!dead && !b->is_dead()) b->melee_grip = {at_r, at_l};
    if (!right || !left) return;
    const glm::vec3 hr = right->global_position(), hl = left->global_position();
    if (glm::distance(hr, at_r) > KATANA_TAKE || glm::distance(hl, at_l) > KATANA_TAKE) return;
    const glm::vec3 z = safe_normalized(hl - hr, w.basis.z());
    const glm::vec3 wx = w.basis.orthonormalized().x();
    const glm::vec3 x = safe_normalized(wx - z * glm::dot(wx, z), glm::vec3(1.0f, 0.0f, 0.0f));
    const Basis grip(x, glm::cross(z, x), z);
    k->set_global_transform(Transform3D(grip, hr - grip.xform({0.0f, 0.0f, Melee::HILT_HANDS[0]})));
    k->set_frozen(false);
    k->set_linear_velocity(right->linear_velocity());
    for (RigidBody* hand : {right, left}) {
      auto joint = std::make_unique<Joint6DOF>("J_katana");
      joint->set_angular_limits(FREE_LOWER, FREE_UPPER);
      joint->set_bodies(hand, k);
      // Placed before it joins the tree: the joint takes its anchor from where it enters.
      joint->set_position(b->to_local(hand->global_position()));
      Joint6DOF* j = b->add_child(std::move(joint));
      _katana_joints.emplace_back(j);
    }
    return;
  }
  // 2. (gripped) The hands pull the hilt points as before.
  if (!dead && !b->is_dead())
    b->melee_grip = {w.xform({0.0f, 0.0f, Melee::HILT_HANDS[0]}),
                     w.xform({0.0f, 0.0f, Melee::HILT_HANDS[1]})};
  // 3. A turning torque steers it toward the wanted rotation; the hands carry its place. The
  // damping works on the turn the swing itself makes: damped against standing still, the blade
  // lagged a moving pose by TURN_D / TURN_K of a second, 100 degrees at a cut's pace, and met
  // the head where the swing passes the chest.
  const Basis now = k->global_transform().basis.orthonormalized();
  const glm::quat wanted = w.basis.orthonormalized().quat();
  const glm::vec3 err = RagdollBody::_quat_to_vec(wanted * glm::inverse(now.quat()));
  const glm::vec3 acc =
      err * KATANA_TURN_K + (_katana_turn_rate(wanted, delta) - k->angular_velocity()) * KATANA_TURN_D;
  const glm::vec3 axis = now.z();
  const glm::vec3 roll = axis * glm::dot(acc, axis);
  glm::vec3 torque = (acc - roll) * KATANA_I + roll * KATANA_I_ROLL;
  const float len = glm::length(torque);
  if (len > KATANA_TURN_T) torque *= KATANA_TURN_T / len;
  if (!std::isfinite(len)) return;
  k->apply_torque(torque);
  if (right) right->apply_torque(-torque);
}

glm::vec3 Player::_katana_turn_rate(const glm::quat& wanted, float delta) const {
  if (!(delta > 0.0f) || !melee || !cam) return glm::vec3(0.0f);
  const Transform3D next = cam->global_transform().orthonormalized() * melee->pose(delta);
  return RagdollBody::_quat_to_vec(next.basis.orthonormalized().quat() * glm::inverse(wanted)) / delta;
}
