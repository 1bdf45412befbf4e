// Stepping: each foot is planned to a point ahead of where the pelvis is going (walking,
// running, staggering, turning on the spot, limping) and pulled there with a capped force whose
// horizontal part the pelvis takes back.

#include <algorithm>
#include <cmath>

#include "game/body/ragdoll_body.h"
#include "platform/math/math_util.h"
#include "platform/physics/rigid_body.h"

namespace {

const glm::vec3 UP(0.0f, 1.0f, 0.0f);

constexpr float FOOT_HALF_GAP = 0.11f;  // m from the body's midline to a foot's home
constexpr float STEP_LIFT = 0.12f;      // m a walking step lifts the foot
constexpr float TURN_LIFT = 0.06f;
constexpr float LIMP_LIFT = 0.05f;         // the bad leg shuffles
constexpr float FOOT_FORCE = 450.0f;       // N
constexpr float STEP_AT_STANDING = 0.15f;  // m a standing foot may lie from its home
constexpr float STEP_AT_MOVING = 0.07f;    // m a staggering or walking foot may lie from its home
constexpr float WANTS_TO_MOVE = 0.1f;      // m/s of wanted speed

float side_sign(char side) {
  return side == 'l' ? -1.0f : 1.0f;
}

}  // namespace

void RagdollBody::_step_feet(float dt, float b) {
  const glm::vec3 p = _ps[PELVIS].pos;
  const glm::vec3 vh = horizontal(_ps[PELVIS].vel);
  const glm::vec3 r(std::cos(facing), 0.0f, -std::sin(facing));
  const bool staggering = state == State::STAGGER;
  const float speed = glm::length(_v_des);
  const float vh_len = glm::length(vh);

  // 7. Where the feet should be soon.
  const glm::vec3 pred = p + vh * (staggering ? 0.42f : STEP_LEAD_T) + _v_des * STEP_LEAD_T + _slope_stance;
  auto home_of = [&](char side, const glm::vec3& axis) {
    return pred + axis * (side_sign(side) * FOOT_HALF_GAP);
  };
  // A body that wants to move steps at the staggering distance: a slow walker's lead alone
  // (STEP_LEAD_T times its speed) stays under the standing distance, and its planted legs hold
  // the pelvis over the feet, so it would never get going.
  char pick = 0;
  float far = staggering || speed > WANTS_TO_MOVE ? STEP_AT_MOVING : STEP_AT_STANDING;
  for (char side : {'r', 'l'}) {
    const float d = glm::length(horizontal(_feet[side].target - home_of(side, r)));
    if (d > far) {
      far = d;
      pick = side;
    }
  }

  // 8. Turning on the spot.
  const bool none_stepping = !_feet.r.stepping && !_feet.l.stepping;
  bool turn_step = false;
  if (speed >= 0.25f) {
    _turning = false;
  } else if (none_stepping && vh_len < 0.45f) {
    const float limit = _turning && _twist_max > 0.0f ? TURN_SQUARE : TURN_STEP + _twist_max;
    _turning = std::fabs(_hip_turn) > limit;
    if (_turning) {
      char side = _hip_turn < 0.0f ? 'r' : 'l';
      if (_turn_step_side == side) side = side == 'r' ? 'l' : 'r';  // turn steps alternate
      pick = side;
      turn_step = true;
    }
  }
  if (!_turning && _crouch_w > 0.15f && speed < 0.1f && vh_len < 0.6f && !staggering) pick = 0;

  // 9. Starting a step.
  if (_shoving_t <= 0.0f) {
    if (_running && !staggering) {
      _run_step(p, vh, r);
    } else if (none_stepping && pick) {
      const glm::vec3 hip_r(std::cos(_hip_yaw), 0.0f, -std::sin(_hip_yaw));
      const glm::vec3 axis = turn_step ? hip_r : r;
      FootStep& f = _feet[pick];
      glm::vec3 home = home_of(pick, axis) + vh * (turn_step ? 0.0f : staggering ? 0.2f : 0.12f);
      const glm::vec3 way = horizontal(home - f.target);
      const float way_len = glm::length(way);
      if (way_len > 0.05f && _is_edge_drop(f.target, way / way_len, way_len).edge)
        home = p + _slope_stance + axis * (side_sign(pick) * FOOT_HALF_GAP);  // step in place
      f.from = f.target;
      f.to = _ground_point(home);
      f.t = 0.0f;
      f.stepping = true;
      f.run = false;
      f.turn = turn_step;
      f.dur = turn_step ? 0.18f : staggering ? 0.17f : 0.24f;
      if (!turn_step && _limp_amt > 0.15f && _limp_side) f.dur = pick == _limp_side ? 0.34f : 0.17f;
      if (turn_step) _turn_step_side = pick;
    }
  }

  // 10. Feet, right then left.
  const float g = std::max(speed, vh_len);
  const float over = std::max(vh_len - speed, 0.0f);
  const float give_back = clampf(0.4f + (g - 0.9f) * 0.55f + 2.0f * over, 0.4f, 1.0f);
  RigidBody* pelvis = parts[PELVIS];
  for (char side : {'r', 'l'}) {
    FootStep& f = _feet[side];
    if (f.stepping) {
      f.t = std::min(1.0f, f.t + dt / std::max(f.dur, 1e-3f));
      float along, lift;
      if (f.run) {
        along = smoothstep(-0.2f, 1.0f, f.t);
        lift = RUN_LIFT;
      } else if (f.turn) {
        along = smoothstep(0.0f, 1.0f, f.t);
        lift = TURN_LIFT;
      } else {
        along = smoothstep(0.0f, 1.0f, f.t);
        lift = side == _limp_side ? lerpf(STEP_LIFT, LIMP_LIFT, _limp_amt) : STEP_LIFT;
      }
      f.target = glm::mix(f.from, f.to, along) + UP * (lift * std::sin(kPi * f.t));
      if (f.t >= 1.0f) {
        f.stepping = false;
        f.turn = false;
      }
    }
    const int foot = FOOT_OF[side];
    RigidBody* body = parts[foot];
    if (!body || !_usable(foot)) continue;
    const PartState& s = _ps[foot];
    const glm::vec3 acc = (f.target + UP * 0.03f - s.pos) * 260.0f - s.vel * 26.0f;
    glm::vec3 force = acc * (5.0f * b * clampf(leg_hp[side], 0.2f, 1.0f));
    const float cap = f.run && f.stepping ? RUN_SWING_FORCE : FOOT_FORCE;
    const float len = glm::length(force);
    if (len > cap) force *= cap / len;
    body->apply_central_force(force);
    if (pelvis) {
      pelvis->apply_central_force(-horizontal(force) * give_back);
      pelvis->apply_torque(-glm::cross(s.pos - p, force) * (b * STEP_MOMENT_COMP));
    }
  }
}

void RagdollBody::_run_step(const glm::vec3& pelvis, const glm::vec3& vh, const glm::vec3& right) {
  if (_feet.r.stepping || _feet.l.stepping) return;
  const glm::vec3 d = glm::length(vh) > 0.3f ? glm::normalize(vh) : safe_normalized(_v_des, glm::vec3(0.0f));
  if (glm::dot(d, d) < 0.5f) return;
  char pick = 0;
  float trail = RUN_PUSH_OFF;
  for (char side : {'r', 'l'}) {
    const float t = glm::dot(horizontal(pelvis - _feet[side].target), d);
    if (t >= trail) {
      trail = t;
      pick = side;
    }
  }
  if (!pick) return;
  const float s = std::max(glm::dot(vh, d), 0.5f);
  const float dur = clampf((RUN_TOUCHDOWN + RUN_PUSH_OFF) / s, 0.2f, 0.4f);
  FootStep& f = _feet[pick];
  f.from = f.target;
  f.to = _ground_point(pelvis + d * (s * dur + RUN_TOUCHDOWN) + right * (side_sign(pick) * 0.1f));
  f.t = 0.0f;
  f.stepping = true;
  f.run = true;
  f.turn = false;
  f.dur = dur;
}
