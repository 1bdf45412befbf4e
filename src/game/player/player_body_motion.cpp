// The driven body on its feet: the tick's order around the ragdoll's own, walking, running and
// crouching the way the view looks, the jump and its air phase, the request to get up and the
// head that follows the view.
#include <algorithm>
#include <cmath>

#include "game/player/player_body.h"
#include "platform/math/math_util.h"
#include "platform/physics/rigid_body.h"

namespace {

const glm::vec3 UP(0.0f, 1.0f, 0.0f);

bool finite2(const glm::vec2& v) {
  return std::isfinite(v.x) && std::isfinite(v.y);
}

// Heading of a horizontal direction (yaw 0 faces -Z).
float heading_of(const glm::vec3& d) {
  return std::atan2(-d.x, -d.z);
}

}  // namespace

// ---- the driven tick ------------------------------------------------------------------------

void PlayerBody::tick(double dt) {
  if (!driven) {
    ActiveRagdoll::tick(dt);
    return;
  }
  const float delta = float(dt);
  _count_down(delta);       // 1-4
  ActiveRagdoll::tick(dt);  // 5
  _after_tick(delta);       // 6-8
}

void PlayerBody::_count_down(float dt) {
  _jump_cd = std::max(0.0f, _jump_cd - dt);
  if (_air_t > 0.0f) {
    _air_t = std::max(0.0f, _air_t - dt);
    if (_landed()) _air_t = 0.0f;
    _keep_settled(AIR_SETTLE);
  }
  _up_asked = std::max(0.0f, _up_asked - dt);
  _ground_aim_clock(dt);
}

bool PlayerBody::_landed() const {
  const RigidBody* pelvis = part(PELVIS);
  if (!pelvis || _air_t > JUMP_AIR - LAND_AFTER || !grounded()) return false;
  const glm::vec3 at = pelvis->global_position();
  return pelvis->linear_velocity().y <= LAND_RISE_V && at.y - ground_y() < LAND_HEIGHT;
}

void PlayerBody::_after_tick(float dt) {
  const State s = state();
  if (s != State::DOWN) {
    _lie_want = LieWish::NONE;
    _roll_sgn = 0;
    _up_asked = 0.0f;
  }
  // A state change or a lost gun in the ragdoll's tick ends the raise before anyone reads it.
  _end_raise_unless_raised();
  if (_air_t > 0.0f && s == State::STAND) _keep_upright();
  const bool on_feet = s == State::STAND || s == State::STAGGER;
  const float goal = !on_feet ? 0.0f : crouch ? 1.0f : _squat;
  set_crouch(on_feet ? move_toward(crouch_weight(), goal, CROUCH_RATE * dt) : 0.0f);
}

// ---- the air phase --------------------------------------------------------------------------

void PlayerBody::_keep_upright() {
  const glm::quat goal = glm::angleAxis(facing(), UP);
  _upright_part(PELVIS, AIR_PELVIS_SHARE, goal);
  _upright_part(CHEST, AIR_CHEST_SHARE, goal);
}

void PlayerBody::_upright_part(int p, float share, const glm::quat& goal) {
  RigidBody* body = part(p);
  if (!body) return;
  const PartState& s = ps(p);
  const glm::vec3 err = _quat_to_vec(goal * glm::inverse(s.rot));
  glm::vec3 acc = err * (AIR_UPRIGHT * AIR_UPRIGHT) - s.ang_vel * AIR_DAMP;
  const float len = glm::length(acc);
  if (len > AIR_ACC_MAX) acc *= AIR_ACC_MAX / len;
  _apply_torque(body, acc * (total_mass() * share));
}

bool PlayerBody::_airborne() const {
  if (!driven) return ActiveRagdoll::_airborne();
  return _air_t > 0.0f;
}

// ---- walking --------------------------------------------------------------------------------

bool PlayerBody::_controls_finite() const {
  return finite2(move) && std::isfinite(view_yaw) && std::isfinite(view_pitch);
}

glm::vec2 PlayerBody::_move_in() const {
  if (!finite2(move)) return glm::vec2(0.0f);
  const float len = glm::length(move);
  return len > 1.0f ? move / len : move;
}

glm::vec3 PlayerBody::_turned(const glm::vec2& v) const {
  const float c = std::cos(view_yaw), s = std::sin(view_yaw);
  return {v.x * c + v.y * s, 0.0f, -v.x * s + v.y * c};
}

void PlayerBody::_drive(float dt) {
  (void)dt;
  if (!driven) return;
  // A control that is no number (a remote's record may carry one) changes nothing: the body
  // keeps what the steering left it this tick.
  if (!_controls_finite()) return;
  if (state() != State::GETUP) set_facing(view_yaw);
  _allow_twist(RagdollBody::TORSO_TWIST);
  if (state() != State::STAND || !_may_walk()) return;
  const float speed = crouch ? CROUCH_V : sprint && move.y < 0.0f ? RUN_V : WALK_V;
  glm::vec2 m = _move_in();
  if (m.y > 0.0f && speed > BACK_V) m.y *= BACK_V / speed;
  const glm::vec3 v = _turned(m) * (speed * (1.0f - LIMP_SLOW * balancing().limp_amount()));
  set_walk_velocity(glm::dot(v, v) > 1e-8f ? v : _hold_velocity());
}

glm::vec3 PlayerBody::_hold_velocity() const {
  const RigidBody* pelvis = part(PELVIS);
  if (!hold_at || !pelvis || !is_finite(*hold_at)) return glm::vec3(0.0f);
  const glm::vec3 off = horizontal(*hold_at - pelvis->global_position());
  const float d = glm::length(off);
  if (!(d > HOLD_SLACK)) return glm::vec3(0.0f);
  return off * std::min(HOLD_RATE, HOLD_V / d);
}

// ---- the jump and the request to get up -----------------------------------------------------

std::string PlayerBody::jump() {
  if (state() == State::DOWN) {
    if (!conscious()) return "";
    if (!_legs_ok()) return "his legs won't hold him";
    _up_asked = UP_ASK_T;
    const bool weak = health() <= GETUP_HEALTH * max_health() ||
                      shock() >= GETUP_SHOCK + UP_SHOCK_ADRENALINE * adrenaline();
    return weak ? "too weak to get up" : "";
  }
  if (state() != State::STAND || !grounded() || _jump_cd > 0.0f || crouch_weight() > JUMP_CROUCH_MAX)
    return "";
  _jump_cd = JUMP_CD;
  _air_t = JUMP_AIR;
  for (int i = 0; i < PART_COUNT; ++i) {
    RigidBody* p = part(i);
    if (!p || !_attached(i)) continue;
    glm::vec3 v = p->linear_velocity();
    v.y = std::max(v.y, 0.0f) + JUMP_V;
    p->set_linear_velocity(v);
  }
  return "";
}

bool PlayerBody::_wants_up(bool waited) {
  // A driven body rises only when asked; how long it has lain says nothing.
  if (!driven) return ActiveRagdoll::_wants_up(waited);
  return _up_asked > 0.0f;
}

const GetupTune& PlayerBody::_getup_set() const {
  if (!driven) return ActiveRagdoll::_getup_set();
  return gun.get() ? GETUP_TUNE_ARMED : GETUP_TUNE;
}

// ---- the head and the waist -----------------------------------------------------------------

glm::vec3 PlayerBody::view_dir() const {
  const float cp = std::cos(view_pitch);
  const glm::vec3 d{-std::sin(view_yaw) * cp, std::sin(view_pitch), -std::cos(view_yaw) * cp};
  return is_finite(d) ? d : glm::vec3(0.0f, 0.0f, -1.0f);
}

glm::vec2 PlayerBody::look_goal() const {
  const State s = state();
  if (s == State::DEAD || s == State::FALLING || crawling() || !part(CHEST)) return glm::vec2(0.0f);
  if (!std::isfinite(view_yaw) || !std::isfinite(view_pitch)) return glm::vec2(0.0f);
  const float chest_yaw = heading_of(-ps(CHEST).basis.z());
  const float yaw = clampf(wrap_angle(view_yaw - chest_yaw), -LOOK_YAW_MAX, LOOK_YAW_MAX);
  return {yaw, clampf(view_pitch, -LOOK_PITCH_MAX, LOOK_PITCH_MAX)};
}

glm::vec2 PlayerBody::_look_target() {
  if (!driven) return ActiveRagdoll::_look_target();
  return look_goal();
}

void PlayerBody::_update_idle(float dt) {
  ActiveRagdoll::_update_idle(dt);
  // The player looks round with the view; the body never glances about by itself.
  if (driven) _end_idle_glance();
}

glm::vec3 PlayerBody::_player_eye() const {
  if (!driven) return ActiveRagdoll::_player_eye();
  return eye_point();
}

float PlayerBody::_bend_at_waist() const {
  if (!driven) return ActiveRagdoll::_bend_at_waist();
  return _bend;
}

glm::vec3 PlayerBody::_arm_pose(int p, const glm::vec3& euler) {
  if (driven)
    for (const auto& [q, e] : _hand_pose)
      if (q == p) return e;
  glm::vec3 e = euler;
  if (driven && _bend > 0.0f && (p == ABDOMEN || p == CHEST)) e.x -= WAIST_BEND_SHARE * _bend;
  if (driven && _arm_down(p, e)) return e;
  return ActiveRagdoll::_arm_pose(p, e);
}
