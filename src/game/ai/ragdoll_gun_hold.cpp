/*
 * Poses the arm for each kind of gun, fixes the gun to the hand, and drives both toward an aiming
 * line with forces. A two-bone solve gives the arm angles and the grip rotation, which _grasp uses
 * to place the gun before welding it. While the gun is held, _hold_gun pulls the hand and turns
 * the gun, and the chest takes the opposite force and torque. What _grasp changes on the joints is
 * recorded, so _ungrasp must follow it to put the elbow and wrist back as they were.
 */
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "game/ai/ragdoll_gun.h"
#include "game/weapons/guns.h"
#include "platform/math/math_util.h"
#include "platform/physics/joint_6dof.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"

namespace {

glm::vec3 hold_point(int kind) {
  const std::string& name = Guns::weapon(kind).name;
  for (const auto& h : RagdollGun::GUN_HOLD)
    if (h.name == name) return h.at;
  return RagdollGun::GUN_HOLD[1].at;  // a gun of no known name is held as a long gun
}

glm::mat3 chest_rot(const RigidBody* chest) {
  return chest->global_transform().basis.orthonormalized().m;
}

/// The rotation whose -z axis points along `line`, y as near world up as it can be.
glm::quat aim_frame(const glm::vec3& line) {
  const glm::vec3 back = -safe_normalized(line, glm::vec3(0, 0, -1));
  glm::vec3 up(0, 1, 0);
  // Within about 2.6 degrees of vertical the cross product below shrinks toward zero and its
  // direction becomes unreliable, so z stands in for up.
  if (std::fabs(glm::dot(back, up)) > 0.999f) up = glm::vec3(0, 0, 1);
  const glm::vec3 x = glm::normalize(glm::cross(up, back));
  const glm::vec3 y = glm::cross(back, x);
  return glm::quat_cast(glm::mat3(x, y, back));
}

}  // namespace

// ---- the hold pose ---------------------------------------------------------------------------

RagdollGun::ArmSolution RagdollGun::_arm_ik(const glm::vec3& v) {
  const float len = glm::length(v);
  if (!(len >= ARM_IK_MIN)) return {};  // no direction to reach in: the arm hangs
  // A goal out of reach is solved as if it lay at ARM_REACH; the direction still comes from the
  // full vector, so the arm stretches toward it.
  const float d = std::min(len, ARM_REACH);
  const glm::vec3 n = v / len;
  // Law of cosines: a1 is the angle at the shoulder between the upper arm and the line to the
  // hand. With both bones and d equal, a1 and elbow are 60 degrees, so a goal straight ahead along
  // -z gives an upper pitch of 90 - 60 = 30 and a bend of 120. The clamps keep rounding from
  // handing acos a value outside its domain.
  const float a1 = std::acos(std::clamp(
      (ARM_UPPER * ARM_UPPER + d * d - ARM_LOWER * ARM_LOWER) / (2.0f * ARM_UPPER * d), -1.0f, 1.0f));
  const float elbow = std::acos(std::clamp(
      (ARM_UPPER * ARM_UPPER + ARM_LOWER * ARM_LOWER - d * d) / (2.0f * ARM_UPPER * ARM_LOWER), -1.0f, 1.0f));
  ArmSolution a;
  a.upper = {std::acos(std::clamp(-n.y, -1.0f, 1.0f)) - a1, std::atan2(-n.x, -n.z), 0.0f};
  a.bend = PI_F - elbow;
  return a;
}

// Solved once per gun kind for the unmirrored arm. Map nodes don't move when others are added, so
// the returned reference stays valid.
const RagdollGun::HoldRecord& RagdollGun::_hold(int kind) {
  static std::map<int, HoldRecord> cache;
  auto it = cache.find(kind);
  if (it != cache.end()) return it->second;
  const ArmSolution a = _arm_ik(hold_point(kind) - SHOULDER);
  HoldRecord h;
  h.upper = a.upper;
  h.bend = a.bend;
  // The hand turns with the forearm (its own target is zero); the gun then points straight
  // along the chest's forward axis.
  const glm::quat r = PoseComposer::pose_quat(a.upper, false) * glm::angleAxis(a.bend, glm::vec3(1, 0, 0));
  h.grip = glm::inverse(r);
  return cache.emplace(kind, h).first->second;
}

Transform3D RagdollGun::_grip_xf(int kind, bool left) {
  glm::mat3 b = glm::mat3_cast(_hold(kind).grip);
  if (left) {
    // Flipping x on both sides mirrors the rotation for the left hand while keeping it a proper
    // rotation; a single flip would leave a reflection.
    const glm::mat3 f(glm::vec3(-1, 0, 0), glm::vec3(0, 1, 0), glm::vec3(0, 0, 1));
    b = f * b * f;
  }
  // The origin cancels the rotated grip offset, which puts the gun's grip point exactly on the
  // hand's origin.
  return Transform3D(Basis(b), -(b * Guns::weapon(kind).grip));
}

// ---- taking hold and letting go --------------------------------------------------------------

void RagdollGun::_grasp(WeaponPickup* g) {
  RigidBody* hand = part(RagdollBody::hand_of(_gun_side));
  if (!g || !hand) return;
  // 1.
  g->set_frozen(false);
  g->set_global_transform(hand->global_transform() * _grip_xf(g->gun_index(), _gun_side == Side::L));
  // The gun takes on the hand's motion so that the weld does not begin by fighting a difference in
  // speed.
  g->set_linear_velocity(hand->linear_velocity());
  g->set_angular_velocity(hand->angular_velocity());
  _aim_w = 0.0f;
  _aim_fix = glm::vec2(0.0f);
  _gun_clear = 0.0f;
  if (!_welds_gun()) return;
  // 2. A rigid weld: no travel on any axis, no motors.
  auto weld = std::make_unique<Joint6DOF>("J_gun");
  weld->set_position(to_local(hand->global_position()));
  weld->set_bodies(hand, g);
  weld->set_angular_limits(glm::vec3(0.0f), glm::vec3(0.0f));
  for (int axis = 0; axis < 3; ++axis) weld->set_motor_enabled(axis, false);
  _gun_joint = add_child(std::move(weld));
  // 3. The elbow and wrist bear the gun's weight.
  const glm::vec3 com = g->global_transform().xform(g->center_of_mass());
  for (int p : {RagdollBody::forearm_of(_gun_side), RagdollBody::hand_of(_gun_side)}) {
    const Joint6DOF* j = joint(p);
    if (!j) continue;
    // Weight times the straight distance from joint to centre of mass, which is the most gravity
    // can ask at that distance, whichever way the arm points.
    const float extra = GRAVITY * g->mass() * glm::length(com - j->global_position()) * GUN_TORQUE_MARGIN;
    // The exact amount is kept per part so that _ungrasp takes off just what was added here.
    _gun_torque.emplace_back(p, extra);
    _add_max_torque(p, extra);
  }
  // 4. (5. above: every grasp starts at low ready, unlearned and unswung.)
  _stiff_wrist(true);
}

// Harmless without a weld or when called twice: the handle is then empty, and so are both lists.
void RagdollGun::_ungrasp() {
  if (Joint6DOF* j = _gun_joint.get()) {
    j->free_later();
  }
  _gun_joint = {};
  for (const auto& [p, extra] : _gun_torque) _add_max_torque(p, -extra);
  _gun_torque.clear();
  _stiff_wrist(false);
}

void RagdollGun::_stiff_wrist(bool on) {
  Joint6DOF* wrist = joint(RagdollBody::hand_of(_gun_side));
  if (!wrist) {
    _wrist_limits.clear();
    return;
  }
  if (on) {
    if (!_wrist_limits.empty()) return;  // already stiff: keep the wrist's own limits
    // The wrist's own limits are saved before being narrowed; letting go restores them from this
    // list.
    for (int axis = 0; axis < 3; ++axis) {
      _wrist_limits.push_back({axis, wrist->angular_lower_limit()[axis], wrist->angular_upper_limit()[axis]});
      wrist->set_angular_limit(axis, -WRIST_GIVE, WRIST_GIVE);
    }
    return;
  }
  for (const WristLimit& w : _wrist_limits) wrist->set_angular_limit(w.axis, w.lower, w.upper);
  _wrist_limits.clear();
}

void RagdollGun::_on_severed(int p, const std::vector<int>& piece_parts) {
  RagdollCover::_on_severed(p, piece_parts);
  if (gun.id() == ObjectId{}) return;
  for (int q : piece_parts)
    if (q == RagdollBody::hand_of(_gun_side) || q == RagdollBody::forearm_of(_gun_side) ||
        q == RagdollBody::upperarm_of(_gun_side)) {
      // Dropping once is enough, though the severed piece may hold several parts of the gun arm.
      _drop_gun();
      return;
    }
}

bool RagdollGun::_hand_busy(int hand) const {
  // With a gun, the gun hand is busy throughout, and during a swap the other hand is too.
  if (gun.id() != ObjectId{} && (hand == RagdollBody::hand_of(_gun_side) || swap_time() > 0.0f)) return true;
  return RagdollCover::_hand_busy(hand);
}

glm::vec3 RagdollGun::_arm_pose(int p, const glm::vec3& euler) {
  for (const auto& [q, e] : _gun_pose)
    if (q == p) return e;
  return RagdollCover::_arm_pose(p, euler);
}

// Keeps one entry per part, since _arm_pose returns the first match and a second entry would never
// be seen.
void RagdollGun::_set_pose(int p, const glm::vec3& e) {
  for (auto& [q, old] : _gun_pose)
    if (q == p) {
      old = e;
      return;
    }
  _gun_pose.emplace_back(p, e);
}

// ---- the hold force and torque ---------------------------------------------------------------

bool RagdollGun::_gun_behind(const RigidBody* chest) const {
  const RigidBody* hand = part(RagdollBody::hand_of(_gun_side));
  if (!chest || !hand) return false;
  const glm::vec3 lh =
      glm::transpose(chest_rot(chest)) * (hand->global_position() - chest->global_position());
  // In chest space -z is forward, so this means behind the back and not yet far enough out on the
  // gun's side.
  return lh.z > BEHIND_Z && lh.x * side_sign(_gun_side) < ROUND_SIDE_X;
}

void RagdollGun::_round_collide(Side side, bool on) {
  // Holds a side just while that arm may pass through the torso.
  _round_free = on ? std::nullopt : std::optional<Side>(side);
  _torso_collide(side, on);
}

void RagdollGun::_torso_collide(Side side, bool on) {
  for (int limb : {RagdollBody::forearm_of(side), RagdollBody::hand_of(side)})
    for (int torso : {CHEST, ABDOMEN, PELVIS}) {
      RigidBody* a = part(limb);
      RigidBody* b = part(torso);
      if (!a || !b) continue;  // a part that is gone is skipped
      if (on)
        a->remove_collision_exception_with(b);
      else
        a->add_collision_exception_with(b);
    }
}

void RagdollGun::_hold_gun(RigidBody* chest, const glm::vec3& line) {
  WeaponPickup* g = gun.get();
  RigidBody* hand = part(RagdollBody::hand_of(_gun_side));
  // 1.
  const bool seated = sitting_to_fire();
  if (!chest || !g || !hand) return;
  if (!_upright_state() && !seated && !_aims_lying()) return;
  // 2.
  const float k = state() == State::GETUP ? HOLD_GETUP : seated ? HOLD_SEATED : 1.0f;
  // 3.
  _hold_ran = true;
  _hold_line = line;
  _relax_add(_gun_side);
  _soften_shoulder(_gun_side);
  // 4., 5.
  const float s = side_sign(_gun_side);
  const glm::mat3 cr = chest_rot(chest);
  const glm::vec3 cp = chest->global_position();
  const glm::quat frame = aim_frame(line);
  const glm::vec3 sh_local{SHOULDER.x * s, SHOULDER.y, SHOULDER.z};
  glm::vec3 hp = hold_point(g->gun_index());
  hp.x *= s;
  const glm::vec3 shoulder = cp + cr * sh_local;
  // The offset is turned about the shoulder, so the goal keeps its distance from it whatever the
  // line. For a line along world -z the frame is the identity and the offset is used as it stands.
  glm::vec3 goal = shoulder + frame * (hp - sh_local);
  // 6. A hand behind the torso is led out sideways first, then forward.
  const glm::vec3 goal_local = glm::transpose(cr) * (goal - cp);
  const bool round = _gun_behind(chest) && goal_local.z < 0.0f;
  // Acts only on a change. Collisions are restored for the remembered side, as _gun_side may
  // differ by then.
  if (round != _round_free.has_value()) _round_collide(round ? _gun_side : *_round_free, !round);
  float pull = 1.0f;
  if (round) {
    const glm::vec3 lh = glm::transpose(cr) * (hand->global_position() - cp);
    const float sm = smoothstep(ROUND_BACK_X, ROUND_SIDE_X, lh.x * s);
    // Sideways the lead lies ROUND_OUT past the edge that ends the detour. In depth it keeps the
    // hand's own clamped z at first and reaches ROUND_FRONT as sm goes to 1; at sm 0.5 it is
    // halfway.
    const glm::vec3 lead{(ROUND_SIDE_X + ROUND_OUT) * s, ROUND_UP,
                         glm::mix(std::clamp(lh.z, ROUND_FRONT, ROUND_DEPTH), ROUND_FRONT, sm)};
    goal = cp + cr * lead;
    pull = glm::mix(ROUND_PULL, 1.0f, sm);
  }
  // 7.
  goal = _lying_hold(chest, hand, goal);
  const auto [aim, at] = _sight_hold(hand, {frame, goal});
  // 8. The hand force, taken back by the chest.
  const glm::vec3 a =
      (at - hand->global_position()) * HOLD_K * pull * _hold_pull - hand->linear_velocity() * HOLD_D;
  // Scaled by the mass of hand and gun together, because the hand has to carry both. The cap
  // shrinks with pull as well, so a hand coming round the torso is moved gently.
  const glm::vec3 f = clamp_length(a * (hand->mass() + g->mass()) * k, HOLD_F * pull);
  _apply_force(hand, f);
  _apply_force(chest, -f);
  // 9. The gun turned into the aim frame, its own inertia plus the arm's for swinging.
  const glm::quat now = glm::normalize(glm::quat_cast(g->global_transform().basis.orthonormalized().m));
  // The rotation still to be made, as a world-space vector; the next line turns it into a damped
  // spring's angular acceleration.
  const glm::vec3 e = _quat_to_vec(aim * glm::inverse(now));
  const glm::vec3 alpha = e * HOLD_RK - g->angular_velocity() * HOLD_RD;
  const glm::mat3 r = glm::mat3_cast(now);
  const glm::vec3 moments = g->inertia();
  // The moments belong to the gun's own axes, so alpha is taken into them, scaled and turned back.
  // If all moments are zero, the single swing_inertia serves instead.
  glm::vec3 torque = glm::dot(moments, moments) > 0.0f ? r * (moments * (glm::transpose(r) * alpha))
                                                       : alpha * g->swing_inertia;
  const glm::vec3 barrel = safe_normalized(g->barrel(), line);
  // Arm inertia counts only for swinging across the barrel; the part of alpha along the barrel, a
  // pure roll, is removed first.
  torque += (alpha - barrel * glm::dot(alpha, barrel)) * HOLD_I_ARM;
  torque = clamp_length(torque * k * _hold_turn, HOLD_T);
  _apply_torque(g, torque);
  _apply_torque(chest, -torque);
}

// Not the same as having a gun: _grasp makes no joint when _welds_gun is false.
bool RagdollGun::gun_welded() const {
  return _gun_joint.get() != nullptr;
}

// ---- reaching a hand to a point --------------------------------------------------------------

void RagdollGun::_reach_for(RigidBody* hand, const glm::vec3& at, Side side) {
  RigidBody* chest = part(CHEST);
  if (!hand || !chest) return;
  _relax_add(side);
  const glm::vec3 hp = hand->global_position();
  const float across = glm::length(glm::vec2(at.x - hp.x, at.z - hp.z));
  // A hand not yet above its goal stays clear of the floor; it goes down only at the end.
  const float over = std::clamp((across - REACH_NEAR) / (REACH_FAR - REACH_NEAR), 0.0f, 1.0f);
  glm::vec3 goal = at;
  // For a point on the floor and a hand midway between REACH_NEAR and REACH_FAR, over is 0.5 and
  // the goal sits half of HAND_ON_FLOOR up. A point already above that clearance is not raised.
  goal.y = glm::mix(at.y, std::max(at.y, ground_y() + HAND_ON_FLOOR), over);
  const glm::vec3 a = (goal - hp) * REACH_K - hand->linear_velocity() * REACH_D;
  const glm::vec3 f = clamp_length(a * REACH_MASS, REACH_F);
  _apply_force(hand, f);
  _apply_force(chest, -f);
}
