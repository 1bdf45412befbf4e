// The driven body's hands beside the gun hand: the support hand on the gun's fore-end, the
// katana grip, the free hand reaching for what the eye looks at, and the waist bend and squat
// that bring a low target within reach.
#include <algorithm>
#include <cmath>
#include <memory>

#include "game/player/player_body.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/math/math_util.h"
#include "platform/physics/joint_6dof.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"

namespace {

const glm::vec3 UP(0.0f, 1.0f, 0.0f);
// lower > upper leaves an axis free: the point joints tie the two anchors only.
const glm::vec3 FREE_LOWER(1.0f), FREE_UPPER(-1.0f);

}  // namespace

// ---- the fore-end grip ----------------------------------------------------------------------

bool PlayerBody::_fore_wanted(Side support) const {
  const bool on_feet = state() == State::STAND || state() == State::STAGGER;
  return gun.get() && conscious() && on_feet && _aim_w > FORE_AIM_W && !changing_hands() &&
         melee_grip.empty() && !(support == Side::L ? want_hand.l : want_hand.r) && !_held[support].on &&
         _arm_holds(support);
}

void PlayerBody::_fore_tick(float dt) {
  // 1., 2.
  const Side support = opposite(_gun_side);
  const bool wanted = _fore_wanted(support);
  _lead_w = move_toward(_lead_w, wanted && _gun_side == Side::R ? 1.0f : 0.0f, LEAD_RATE * dt);
  if (!wanted) {
    _fore_remove();  // 3.
    return;
  }
  if (_fore_side != support) _fore_take_side(support);  // 4.
  // 5.
  _relax_add(support);
  WeaponPickup* g = gun.get();
  RigidBody* hand = part(hand_of(support));
  if (!hand) return;
  if (_fore_joint.id() != ObjectId{}) {
    const Joint6DOF* j = _fore_joint.get();
    const glm::vec3 anchor = g->global_transform().xform(_fore_at);
    if (!j || j->is_queued_for_deletion() || glm::distance(hand->global_position(), anchor) > FORE_LET_GO)
      _fore_remove();
    return;
  }
  const glm::vec3 at = g->support_point();
  _pull_hand(support, at, HAND_K, HAND_D, HAND_F);
  if (glm::distance(hand->global_position(), at) > FORE_SNAP) return;
  auto joint = std::make_unique<Joint6DOF>("J_fore");
  joint->set_angular_limits(FREE_LOWER, FREE_UPPER);
  joint->set_bodies(hand, g);
  joint->set_position(to_local(hand->global_position()));
  _fore_joint = add_child(std::move(joint));
  _fore_at = g->global_transform().affine_inverse().xform(hand->global_position());
  _soften_arm(support);
}

void PlayerBody::_fore_take_side(Side support) {
  _fore_remove();
  _fore_side = support;
  _support_collide(support, false);
}

void PlayerBody::_fore_remove() {
  // 6.
  if (Joint6DOF* j = _fore_joint.get()) j->free_later();
  _fore_joint = {};
  if (!_fore_side) return;
  _soften_arm(std::nullopt);
  _support_collide(*_fore_side, true);
  _fore_side.reset();
}

void PlayerBody::_support_collide(Side side, bool on) {
  // The support arm reaches across the torso to the fore-end: it passes through it and the
  // other arm while it does.
  const Side other = opposite(side);
  for (int limb : {forearm_of(side), hand_of(side)})
    for (int with : {int(CHEST), int(ABDOMEN), int(PELVIS), forearm_of(other), hand_of(other)}) {
      RigidBody* a = part(limb);
      RigidBody* b = part(with);
      if (!a || !b) continue;
      if (on)
        a->remove_collision_exception_with(b);
      else
        a->add_collision_exception_with(b);
    }
}

void PlayerBody::_ungrasp() {
  // Every drop or change of gun ends the fore-end grip first.
  _fore_remove();
  RagdollGun::_ungrasp();
}

// ---- the free hands and the katana grip -----------------------------------------------------

void PlayerBody::_hands_tick(float dt) {
  // 1.
  const bool able = conscious() && state() != State::DEAD;
  _low_need = 0.0f;
  _hand_pose.clear();
  const float bend_was = _bend, squat_was = _squat;
  // 2.
  if (able && melee_grip.size() >= 2) {
    _grip_collide(false);
    _katana_grip();
    _bend = move_toward(_bend, 0.0f, BEND_RATE * dt);
    _squat = move_toward(_squat, 0.0f, LOW_SQUAT * dt);
    _reaching = {};
  } else {
    _grip_collide(true);
    // 3.
    for (Side side : {Side::L, Side::R}) _reach(side);
    _bend_and_squat(_reaching.l || _reaching.r, _held.l.on || _held.r.on, dt);
  }
  // 6. A bend or squat on purpose is no stagger.
  if (_bend != bend_was || _squat != squat_was) _keep_settled(BEND_SETTLE);
}

void PlayerBody::_grip_collide(bool on) {
  // The two hilt points lie a hand's width apart: the hands and forearms that hold them pass
  // through each other while the grip lasts, and meet again once it ends.
  if (_gripping != on) return;
  _gripping = !on;
  _hands_collide(on);
  // The fore-end grip taken this same tick keeps its support arm passing the other arm.
  if (on && _fore_side) _support_collide(*_fore_side, false);
}

void PlayerBody::_katana_grip() {
  // The arms give way to the pull, as a grip's own reach would, rather than hold their pose
  // against the swinging blade.
  for (int p : {R_UPPERARM, L_UPPERARM, R_FOREARM, L_FOREARM, R_HAND, L_HAND}) _weaken_limb(p, GRIP_ARM);
  const Side sides[2] = {Side::R, Side::L};
  for (size_t i = 0; i < 2; ++i) {
    const Side side = sides[i];
    _let_go(side);
    if (!_usable(hand_of(side)) || !is_finite(melee_grip[i])) continue;
    _arm_toward(side, melee_grip[i]);
    _pull_hand(side, melee_grip[i], GRIP_K, GRIP_D, GRIP_F);
  }
}

bool PlayerBody::_may_reach(Side side) const {
  const bool able = conscious() && state() != State::DEAD;
  const bool wants = side == Side::L ? want_hand.l : want_hand.r;
  return able && wants && _arm_holds(side) && !ActiveRagdoll::_hand_busy(hand_of(side));
}

void PlayerBody::_reach(Side side) {
  _reaching[side] = _may_reach(side);
  if (!_reaching[side]) {
    _let_go(side);
    _reported[side] = {};
    return;
  }
  if (_held[side].on && !_hold_ok(side)) _let_go(side);
  const glm::vec3 target = _hand_target(side);
  if (!is_finite(target)) return;  // no pull this tick
  _arm_toward(side, target);
  _pull_hand(side, target, HAND_K, HAND_D, HAND_F);
  if (_held[side].on) {
    _carry_held(side, target);
    return;
  }
  _magnet(side);
  if (_held[side].on) return;
  if (!_pull[side].on) {
    _try_hold(side);
    return;
  }
  const RigidBody* pulled = _pull[side].body.get();
  if (pulled && pulled->has_meta("ragdoll")) _try_hold(side, pulled->meta_object<RagdollBody>("ragdoll"));
}

glm::vec3 PlayerBody::_hand_target(Side side) {
  const RigidBody* chest = part(CHEST);
  if (!chest) return glm::vec3(UNSET);
  const float sign = side_sign(side);
  const Transform3D cx = chest->global_transform().orthonormalized();
  const glm::vec3 shoulder = cx.xform({SHOULDER.x * sign, SHOULDER.y, SHOULDER.z});
  const glm::vec3 e = eye_point();
  const glm::vec3 d = view_dir();
  const glm::vec3 right = std::fabs(d.y) >= 0.99f ? cx.basis.x() : glm::normalize(glm::cross(d, UP));
  const glm::vec3 spread = right * (HAND_SPREAD * sign);
  glm::vec3 target;
  float reach = REACH_D;
  const RigidBody* pulled = _pull[side].on ? _pull[side].body.get() : nullptr;
  if (_held[side].on) {
    target = e + d * _held[side].dist + spread;
  } else if (pulled && pulled->has_meta("ragdoll")) {
    target = pulled->global_transform().xform(_pull[side].at);
    reach = REACH_D + BODY_REACH;
  } else {
    PhysicsWorld* world = chest->physics_world();
    RayHit hit;
    bool met = false;
    if (world) {
      _exclude = _own_rids();
      RayQuery q;
      q.from = e;
      q.to = e + d * REACH_RAY;
      q.mask = GRAB_MASK;
      q.exclude = _exclude;
      met = world->intersect_ray(q, hit) && hit.body;
    }
    target = (met ? hit.position - d * REACH_BACK : e + d * REACH_RAY) + spread;
  }
  const glm::vec3 result = shoulder + clamp_length(target - shoulder, reach);
  if (is_finite(result)) _low_need = std::max(_low_need, result.y - target.y);
  return result;
}

void PlayerBody::_arm_toward(Side side, const glm::vec3& at) {
  const RigidBody* chest = part(CHEST);
  if (!chest) return;
  const glm::mat3 cr = chest->global_transform().basis.orthonormalized().m;
  glm::vec3 v = glm::transpose(cr) * (at - chest->global_position());
  v.x *= side_sign(side);
  const ArmSolution a = _arm_ik(v - SHOULDER);
  _set_hand_pose(upperarm_of(side), a.upper);
  _set_hand_pose(forearm_of(side), {a.bend, 0.0f, 0.0f});
  _set_hand_pose(hand_of(side), glm::vec3(0.0f));
}

void PlayerBody::_set_hand_pose(int p, const glm::vec3& e) {
  for (auto& [q, old] : _hand_pose)
    if (q == p) {
      old = e;
      return;
    }
  _hand_pose.emplace_back(p, e);
}

void PlayerBody::_pull_hand(Side side, const glm::vec3& at, float gain, float damping, float most) {
  RigidBody* hand = part(hand_of(side));
  RigidBody* chest = part(CHEST);
  if (!hand || !chest || !is_finite(at)) return;
  const glm::vec3 a =
      (at - hand->global_position()) * gain - (hand->linear_velocity() - chest->linear_velocity()) * damping;
  const glm::vec3 f = clamp_length(a * PULL_KG, most);
  _apply_force(hand, f);
  _apply_force(chest, -f);
}

void PlayerBody::_bend_and_squat(bool any_reach, bool any_hold, float dt) {
  // 4.
  const float wish = any_reach && state() == State::STAND && std::isfinite(view_pitch)
                         ? std::clamp(-view_pitch - BEND_FROM, 0.0f, BEND_MAX)
                         : 0.0f;
  _bend = move_toward(_bend, wish, BEND_RATE * dt);
  // 5.
  if (!any_reach)
    _squat = move_toward(_squat, 0.0f, LOW_SQUAT * dt);
  else if (_low_need > LOW_NEED_MIN)
    _squat = move_toward(_squat, 1.0f, LOW_SQUAT * dt);
  else if (any_hold)
    _squat = move_toward(_squat, 0.0f, HOLD_RISE * dt);
}

bool PlayerBody::_hand_busy(int hand) const {
  if (!driven) return ActiveRagdoll::_hand_busy(hand);
  if (!melee_grip.empty() && (hand == R_HAND || hand == L_HAND)) return true;
  if ((hand == R_HAND && _held.r.on) || (hand == L_HAND && _held.l.on)) return true;
  return ActiveRagdoll::_hand_busy(hand);
}
