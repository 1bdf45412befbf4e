/*
 * Works a ragdoll's held gun for one physics step: whether it stays in the hand, where it points
 * and how both arms pose for it. _gun_tick drives the rest in a fixed order: undo last step's
 * allowances, drop or settle, pick a target, lead it, point, measure the error, then go on to
 * firing. _point_gun blends between low ready and the aim point by the weight _aim_w, which
 * carries over between steps along with the sight, stuck and regrip timers.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "game/ai/ragdoll_gun.h"
#include "game/core/game.h"
#include "platform/math/math_util.h"
#include "platform/physics/rigid_body.h"

namespace {

std::string lower(std::string s) {
  // std::tolower is undefined for negative values, so each character passes through as unsigned
  // char.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

float approach(float from, float to, float step) {
  // Never overshoots: from 0.9 to 1.0 with step 0.25 gives min(1.0, 1.15) = 1.0.
  return from < to ? std::min(to, from + step) : std::max(to, from - step);
}

/// Spherical interpolation between unit vectors (the first when they are nearly opposite).
glm::vec3 slerp_dir(const glm::vec3& a, const glm::vec3& b, float t) {
  // Rounding can push the dot product just past 1, where acos returns NaN.
  const float c = std::clamp(glm::dot(a, b), -1.0f, 1.0f);
  const float angle = std::acos(c);
  if (angle < 1e-4f) return b;
  const float s = std::sin(angle);
  // Dividing by a sine near zero would blow up the weights. At 90 degrees and t = 0.5 both weights
  // are about 0.707.
  if (s < 1e-4f) return a;
  return glm::normalize(a * (std::sin((1.0f - t) * angle) / s) + b * (std::sin(t * angle) / s));
}

}  // namespace

glm::vec3 RagdollGun::_lead(const glm::vec3& tgt, float delta) {
  // Without an earlier position or elapsed time there is no speed to measure, so the lead starts
  // from zero.
  if (_is_inf(_tgt_prev) || delta <= 0.0f) {
    _tgt_v = glm::vec3(0.0f);
  } else {
    glm::vec3 v = (tgt - _tgt_prev) / delta;
    const float len = glm::length(v);
    // A target that jumps would otherwise throw the lead point far away.
    if (len > LEAD_V) v *= LEAD_V / len;
    // The blend factor stops at 1, so a long step lands on the measured velocity instead of
    // overshooting it.
    _tgt_v += (v - _tgt_v) * std::clamp(delta * LEAD_SMOOTH, 0.0f, 1.0f);
  }
  _tgt_prev = tgt;
  return tgt + _tgt_v * AIM_LEAD;
}

bool RagdollGun::_must_drop() {
  // The pointer is used unchecked, so callers must test the gun first, as _gun_tick does.
  const WeaponPickup* g = gun.get();
  if (state() == State::DEAD || !conscious()) return true;
  if ((state() == State::FALLING || state() == State::DOWN) && personality() == Personality::COWARD)
    return true;
  if (mode == Mode::SURRENDER) return true;
  // An empty magazine alone is no reason to drop: 0 loaded and 5 in reserve keeps the gun.
  if (g->ammo + g->reserve <= 0) return true;
  return !_arm_holds(_gun_side) && !_arm_holds(opposite(_gun_side));
}

void RagdollGun::_gun_tick(float step) {
  // 1.
  _hold_ran = false;
  _gun_pose.clear();
  _soften_shoulder(std::nullopt);
  // Only the twist this step allowed is taken back: others may set the allowance too.
  if (_twist_given) _allow_twist(0.0f);
  _twist_given = false;
  // 2., 3.
  if (gun.id() == ObjectId{}) return;
  WeaponPickup* g = gun.get();
  // The gun may have been freed or taken by another holder since the last step.
  if (!g || g->is_queued_for_deletion() || g->holder.get() != this) {
    _drop_gun();
    return;
  }
  // 4.
  if (_must_drop()) {
    if (mode == Mode::SURRENDER)
      _log_event([&] { return _tagged() + " throws down the " + lower(g->weapon().name); });
    _drop_gun();
    return;
  }
  // Settling skips everything below, so neither the fire cooldown nor the reload advances
  // meanwhile.
  if (settle_k() >= 0.0f) return _settle(step);
  // 6.
  _fire_cd = std::max(0.0f, _fire_cd - step);
  _reload_tick(step);
  // 8. The probe's aim point stands in for the mind's target.
  const bool upright = state() == State::STAND || state() == State::STAGGER;
  std::optional<glm::vec3> tgt;
  if (upright || sitting_to_fire() || _aims_lying()) tgt = _aim_override ? _aim_override : _gun_target();
  _acquire(tgt, step);
  // 11.
  std::optional<glm::vec3> aim;
  if (tgt) {
    aim = _lead(*tgt, step);
  } else {
    // Forgetting the old position keeps a newly found target from being given a false velocity
    // across the gap.
    _tgt_prev = UNSET;
    if (upright) aim = _expect_at();
  }
  _expecting = !tgt && aim;
  // 12.
  _allow_twist(state() == State::STAND ? TORSO_TWIST : 0.0f);
  _twist_given = true;
  _point_gun(part(CHEST), aim, tgt.has_value(), step);
  if (tgt) {
    const glm::vec3 to = safe_normalized(*tgt - g->muzzle(), g->barrel());
    _aim_err = std::acos(std::clamp(glm::dot(safe_normalized(g->barrel(), to), to), -1.0f, 1.0f));
  } else {
    _aim_err = PI_F;
  }
  _fire_steps(tgt, aim, step);
}

void RagdollGun::_point_gun(RigidBody* chest, const std::optional<glm::vec3>& aim, bool seen, float delta) {
  WeaponPickup* g = gun.get();
  if (!chest || !g) return;
  const glm::mat3 cr = chest->global_transform().basis.orthonormalized().m;
  // 13.
  const float low = sitting_to_fire() ? SIT_READY : LOW_READY;
  float bearing = 0.0f, elevation = 0.0f;
  bool in_front = false;
  if (aim) {
    const glm::vec3 c = glm::transpose(cr) * (*aim - g->muzzle());
    // In chest space forward is -z and bearing grows toward -x: c = (-1, 0, -1) gives +45 degrees.
    bearing = std::atan2(-c.x, -c.z);
    elevation = std::atan2(c.y, std::hypot(c.x, c.z));
    // Once the gun is more than half raised the limit shifts by AIM_KEEP, so a target at the edge
    // doesn't make the arm flap.
    in_front = std::fabs(bearing) < AIM_YAW_MAX + (_aim_w > 0.5f ? AIM_KEEP : 0.0f);
  }
  // 14., 15.
  _sight_t = seen ? _sight_t + delta : std::max(0.0f, _sight_t - 2.0f * delta);
  const bool aiming = (in_front || (_aims_lying() && aim)) && _gun_reload_t <= 0.0f;
  _aim_w = approach(_aim_w, aiming ? 1.0f : 0.0f, AIM_RATE * delta);
  // 16. The arm targets.
  const float yaw = aim ? (std::clamp(bearing, -AIM_YAW_MAX, AIM_YAW_MAX) + _aim_fix.x) * _aim_w : 0.0f;
  const float pitch = aim ? glm::mix(low, elevation + _aim_fix.y, _aim_w) : low;
  const HoldRecord& h = _hold(g->gun_index());
  const bool left = _gun_side == Side::L;
  _set_pose(RagdollBody::upperarm_of(_gun_side), {h.upper.x + pitch, h.upper.y + (left ? -yaw : yaw), 0.0f});
  _set_pose(RagdollBody::forearm_of(_gun_side), {h.bend, 0.0f, 0.0f});
  _set_pose(RagdollBody::hand_of(_gun_side), glm::vec3(0.0f));
  // 17. The hold line, from low ready toward the aim point.
  const float f = facing();
  const glm::vec3 ahead(-std::sin(f), 0.0f, -std::cos(f));
  const glm::vec3 low_line = glm::normalize(ahead * std::cos(low) + glm::vec3(0, 1, 0) * std::sin(low));
  glm::vec3 line = low_line;
  if (aim) {
    glm::vec3 t = safe_normalized(*aim - g->muzzle(), ahead);
    // Looking straight up or down makes the cross product vanish, hence the fixed fallback axis.
    const glm::vec3 right = safe_normalized(glm::cross(t, glm::vec3(0, 1, 0)), glm::vec3(1, 0, 0));
    t = glm::angleAxis(_aim_fix.y, right) * t;
    t = glm::angleAxis(_aim_fix.x, glm::vec3(0, 1, 0)) * t;
    line = slerp_dir(low_line, t, _aim_w);
  }
  // 18.
  if (_aims_lying() && aim)
    _gun_clear = 0.0f;
  else
    line = _clear_line(chest, line, delta);
  // 19., 20. An aim badly off while fully raised lets the gun settle in the hand again.
  const bool behind = _gun_behind(chest);
  // _aim_err still holds the previous step's value here, as _gun_tick updates it after this call.
  // One failed condition restarts the timer.
  const bool stuck = seen && _sight_t > STUCK_SIGHT_T && _aim_err > GUN_STUCK_ERR && !behind &&
                     _gun_clear <= 0.0f && _aim_w > STUCK_AIM_W && _gun_reload_t <= 0.0f;
  _gun_stuck_t = stuck ? _gun_stuck_t + delta : 0.0f;
  if (_gun_stuck_t > GUN_STUCK_T) {
    _gun_stuck_t = 0.0f;
    _regrip_t = REGRIP_T;
    _aim_fix = glm::vec2(0.0f);
    ++_regrips;
  }
  // 21.
  _regrip_t = behind ? 0.0f : std::max(0.0f, _regrip_t - delta);
  if (_regrip_t <= 0.0f) _hold_gun(chest, line);
  // 22.
  if (!_shoulder_change(chest, delta)) _support_arm(chest);
}

void RagdollGun::_support_arm(RigidBody* chest) {
  const WeaponPickup* g = gun.get();
  const Side o = opposite(_gun_side);
  if (!g || _aim_w <= SUPPORT_AIM_W || !part(RagdollBody::hand_of(o)) || !_usable(RagdollBody::hand_of(o)) ||
      limb_cap(RagdollBody::upperarm_of(o)) < 0.5f)
    return;
  const glm::mat3 cr = chest->global_transform().basis.orthonormalized().m;
  glm::vec3 v = glm::transpose(cr) * (g->support_point() - chest->global_position());
  // Mirroring x lets one shoulder offset and one arm solution serve either side.
  v.x *= side_sign(o);
  const ArmSolution a = _arm_ik(v - SHOULDER);
  _set_pose(RagdollBody::upperarm_of(o), a.upper);
  _set_pose(RagdollBody::forearm_of(o), {a.bend, 0.0f, 0.0f});
  _set_pose(RagdollBody::hand_of(o), glm::vec3(0.0f));
}
