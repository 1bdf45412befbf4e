// The driven body's gun on the ground: sitting up to fire facing the view, the gun raised while
// lying (its timers, the prone arm brought out from under the body and swept round the
// shoulder, the roll off an arm caught under the body) and the trigger gate of a lying shot.
#include <algorithm>
#include <cmath>

#include "game/player/player_body.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/math/math_util.h"
#include "platform/physics/rigid_body.h"

namespace {

const glm::vec3 UP(0.0f, 1.0f, 0.0f);

// Movement input at least this long lowers a raised gun: the body is moving, not aiming.
constexpr float RAISE_STILL = 0.1f;

}  // namespace

// ---- the raise and its timers ---------------------------------------------------------------

void PlayerBody::_ground_aim_clock(float dt) {
  _raised_t = raise_lying ? RAISED_T : std::max(0.0f, _raised_t - dt);  // 1.
  _up_t = lying_aim_on() && _aim_w > LIE_FULL_AIM ? _up_t + dt : 0.0f;  // 2.
  _raise_t = _gun_raised() ? _raise_t + dt : 0.0f;                      // 3.
  _prepare_prone_arm();                                                 // 4.
  _watch_prone_stuck(dt);                                               // 5.
  _end_raise_unless_raised();
}

bool PlayerBody::_gun_raised() const {
  return driven && state() == State::DOWN && conscious() && _raised_t > 0.0f && !sitting_to_fire() &&
         !crawling() && glm::length(_move_in()) < RAISE_STILL && _roll_sgn == 0 && _held_gun() && !lowered;
}

bool PlayerBody::lying_aim_on() const {
  return _gun_raised() && _lie_off < LIE_AIM_OFF && (_prepped || lie_side() != LieSide::FRONT);
}

void PlayerBody::_prepare_prone_arm() {
  if (_raise_t <= 0.0f || lie_side() != LieSide::FRONT) {
    _prepped = false;
    return;
  }
  if (_prepped || !_held_gun()) return;
  if (_raise_t > LIE_PREP_T) {
    _prepped = true;
    return;
  }
  // Already out beside the body, below the shoulders: nothing to bring out.
  const std::optional<glm::vec3> h = _gun_hand_in_chest();
  if (h && h->y < LIE_PREP_Y && h->x * side_sign(_gun_side) > LIE_UNDER_X) _prepped = true;
}

void PlayerBody::_watch_prone_stuck(float dt) {
  if (lie_side() != LieSide::FRONT || !_prepped || !lying_aim_on()) {
    _lie_stuck_t = 0.0f;
    return;
  }
  // Without an aim point nothing says the aim is off.
  const float err = _barrel_error().value_or(0.0f);
  _lie_stuck_t = err > LIE_STUCK_OFF ? _lie_stuck_t + dt : 0.0f;
  if (_lie_stuck_t <= LIE_STUCK_T) return;
  _lie_stuck_t = 0.0f;
  _prepped = false;
  _raise_t = dt;  // the preparation starts again from its first tick
}

void PlayerBody::_end_raise_unless_raised() {
  if (_gun_raised()) return;
  // Moving, crawling, rolling, reloading, sitting up, losing the gun or leaving the ground end
  // the raise: it comes back only with "aim" or "fire" held again.
  _raised_t = 0.0f;
  _raise_t = 0.0f;
  _prepped = false;
  _up_t = 0.0f;
  _lie_stuck_t = 0.0f;
  _lie_off = kPi;
}

void PlayerBody::_reset_ground_aim() {
  _raised_t = _raise_t = _up_t = _lie_stuck_t = 0.0f;
  _prepped = false;
  _lie_off = kPi;
}

// ---- the trigger gate -----------------------------------------------------------------------

bool PlayerBody::lying_aimed() const {
  if (!(_up_t > 0.0f)) return false;
  if (_up_t > LIE_FIRE_T) return true;
  const std::optional<float> err = _barrel_error();
  return err && *err <= LIE_FIRE_TOL;
}

const WeaponPickup* PlayerBody::_held_gun() const {
  const WeaponPickup* g = gun.get();
  if (!g || g->is_queued_for_deletion() || g->holder.get() != this) return nullptr;
  return g;
}

std::optional<float> PlayerBody::_barrel_error() const {
  const WeaponPickup* g = _held_gun();
  if (!g) return std::nullopt;
  const std::optional<glm::vec3> at = _look_point();
  if (!at) return std::nullopt;
  const glm::vec3 b = safe_normalized(g->barrel(), glm::vec3(0.0f, 0.0f, -1.0f));
  const glm::vec3 to = safe_normalized(*at - g->muzzle(), b);
  return std::acos(std::clamp(glm::dot(b, to), -1.0f, 1.0f));
}

std::optional<glm::vec3> PlayerBody::_gun_hand_in_chest() const {
  const RigidBody* chest = part(CHEST);
  const RigidBody* hand = part(hand_of(_gun_side));
  if (!chest || !hand) return std::nullopt;
  const glm::mat3 c = chest->global_transform().basis.orthonormalized().m;
  return glm::transpose(c) * (hand->global_position() - chest->global_position());
}

// ---- the gun layer's hooks ------------------------------------------------------------------

bool PlayerBody::_aims_lying() {
  if (!driven) return RagdollGun::_aims_lying();
  return lying_aim_on();
}

bool PlayerBody::_gun_behind(const RigidBody* chest) const {
  // Aiming prone the hand is swept round the shoulder: no leading it round the body.
  if (driven && lie_side() == LieSide::FRONT && lying_aim_on()) return false;
  return RagdollGun::_gun_behind(chest);
}

bool PlayerBody::_arm_down(int p, glm::vec3& e) const {
  if (lie_side() != LieSide::FRONT || !_gun_raised() || lying_aim_on()) return false;
  if (p != upperarm_of(_gun_side) && p != forearm_of(_gun_side) && p != hand_of(_gun_side)) return false;
  for (const ArmTarget& a : LIE_ARM_DOWN)
    if (a.kind == TISSUE_OF[size_t(p)]) {
      e = a.target;
      return true;
    }
  return false;
}

glm::vec3 PlayerBody::_lying_hold(const RigidBody* chest, const RigidBody* hand, const glm::vec3& goal) {
  if (!driven) return RagdollGun::_lying_hold(chest, hand, goal);
  _hold_pull = 1.0f;  // 1.
  _hold_turn = 1.0f;
  if (!lying_aim_on() || !chest || !hand) return goal;  // 2.
  const float sign = side_sign(_gun_side);              // 3.
  const glm::mat3 c = chest->global_transform().basis.orthonormalized().m;
  const glm::vec3 h = glm::transpose(c) * (hand->global_position() - chest->global_position());
  switch (lie_side()) {
    case LieSide::BACK:  // 4. A hand beside the midline and behind the back is under the body.
      if (h.x * sign < LIE_UNDER_X && h.z > 0.0f) _roll_off_arm(c[1], sign);
      return goal;
    case LieSide::FRONT:  // 6.
      if (const std::optional<glm::vec3> swept = _sweep_goal(chest, hand)) return *swept;
      return goal;
    case LieSide::SIDE:  // 5.
    case LieSide::NONE:
      break;
  }
  return goal;
}

std::optional<glm::vec3> PlayerBody::_sweep_goal(const RigidBody* chest, const RigidBody* hand) {
  const float sign = side_sign(_gun_side);
  const glm::mat3 c = chest->global_transform().basis.orthonormalized().m;
  const glm::vec3 h = glm::transpose(c) * (hand->global_position() - chest->global_position());
  const glm::vec3 s{SHOULDER.x * sign, SHOULDER.y, 0.0f};
  const glm::vec3 d = h - s;
  // The hand's angle round the shoulder: 0 straight out to the gun side, pi/2 toward the head.
  const float round = std::atan2(d.y, d.x * sign);
  const bool sweeping = d.y <= LIE_SWEEP_AHEAD || (round < LIE_SWEEP_DONE && d.x * sign > LIE_SWEEP_OUT);
  if (!sweeping) return std::nullopt;
  if (h.x * sign < LIE_UNDER_X) _roll_off_arm(c[1], -sign);
  _hold_turn = LIE_SWEEP_TURN;
  _hold_pull = LIE_SWEEP_PULL;
  const float a = std::clamp(round, -kHalfPi, kHalfPi);
  const float a2 = std::min(a + LIE_SWEEP_STEP, kHalfPi);
  const glm::vec3 on_circle = glm::vec3(std::cos(a2) * sign, std::sin(a2), 0.0f) * LIE_SWEEP_R;
  return chest->global_position() + c * (s + on_circle + glm::vec3(0.0f, 0.0f, LIE_HAND_UP));
}

void PlayerBody::_roll_off_arm(const glm::vec3& spine_axis, float sign) {
  const glm::vec3 t = spine_axis * (sign * total_mass() * LIE_UNDER_ROLL);
  _apply_torque(part(CHEST), t);
  _apply_torque(part(PELVIS), t * LIE_UNDER_PELVIS);
}

// ---- sitting up to fire ---------------------------------------------------------------------

bool PlayerBody::_wants_sit_fire() {
  if (!driven) return RagdollGun::_wants_sit_fire();
  return aim_down && _held_gun() && (lie_side() != LieSide::FRONT || sitting_to_fire());
}

void PlayerBody::_sit_up(float delta) {
  if (!driven) return RagdollGun::_sit_up(delta);
  RigidBody* chest = part(CHEST);
  RigidBody* pelvis = part(PELVIS);
  if (!chest || !pelvis) return;
  // Face down the gun layer rolls the body over onto its back first.
  const glm::vec3 forward = -chest->global_transform().basis.orthonormalized().z();
  if (glm::dot(forward, -UP) > FACE_DOWN) return RagdollGun::_sit_up(delta);
  if (_sit_t <= 0.0f) {
    // A new sit faces along the legs.
    const glm::vec3 legs = horizontal(pelvis->global_position() - chest->global_position());
    _sit_yaw = glm::length(legs) > 1e-4f ? std::atan2(-legs.x, -legs.z) : facing();
  }
  _sit_t += delta;
  if (std::isfinite(view_yaw)) {
    const float most = SIT_AIM_TURN * delta;
    _sit_yaw = wrap_angle(_sit_yaw + std::clamp(angle_difference(_sit_yaw, view_yaw), -most, most));
  }
  set_facing(_sit_yaw);
  const float k = smoothstep(0.0f, SIT_BUILD, _sit_t);
  _getup_hold(PELVIS, SIT_PELVIS_H, SIT_PELVIS_PITCH, SIT_PELVIS_LIFT * k);
  _getup_hold(CHEST, glm::mix(SIT_CHEST_LOW, SIT_CHEST_H, k), SIT_CHEST_PITCH, SIT_CHEST_LIFT * k);
  _turn_sitting_chest(k);
}

void PlayerBody::_turn_sitting_chest(float k) {
  const PartState& c = ps(CHEST);
  const glm::quat goal = glm::angleAxis(facing(), UP) * glm::angleAxis(-SIT_AIM_PITCH, glm::vec3(1, 0, 0));
  const glm::vec3 err = _quat_to_vec(goal * glm::inverse(c.rot));
  const glm::vec3 t = clamp_length(err * SIT_AIM_K - c.ang_vel * SIT_AIM_D, SIT_AIM_MAX);
  _apply_torque(part(CHEST), t * (total_mass() * k));
}
