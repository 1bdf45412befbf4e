// Stepping: each foot is planned to a point ahead of where the pelvis is going (walking,
// running, staggering, turning on the spot, limping) and pulled there with a capped force whose
// horizontal part the pelvis takes back.

#include <algorithm>
#include <cmath>

#include "game/body/ragdoll_body.h"
#include "platform/math/math_util.h"
#include "platform/physics/joint_6dof.h"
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

}  // namespace

void RagdollBody::_step_feet(float dt, float b) {
  StepFrame f;
  f.p = _ps[PELVIS].pos;
  f.vh = horizontal(_ps[PELVIS].vel);
  f.r = glm::vec3(std::cos(facing), 0.0f, -std::sin(facing));
  f.staggering = state == State::STAGGER;
  f.speed = glm::length(_v_des);
  f.vh_len = glm::length(f.vh);
  _pick_step(f);          // 7
  _pick_turn_step(f);     // 8
  _start_step(f);         // 9
  _drive_feet(f, dt, b);  // 10
  if (_feet.r.stepping || _feet.l.stepping) _swap_leg_order();
}

void RagdollBody::_swap_leg_order() {
  // The solver stops short of convergence and favours the joints it takes last: with the left
  // leg's joints always after the right's, the left sole of a 0.9 m/s walk lifted 4.5 cm and the
  // right 3.7 cm. Taking the legs in turn on every tick a foot steps lifts them 4.3 and 4.1 cm
  // (a solver run to convergence lifts both 4.2 cm). A body standing still keeps its order.
  for (auto [r, l] : {std::pair{R_THIGH, L_THIGH}, {R_SHIN, L_SHIN}, {R_FOOT, L_FOOT}})
    if (joints[r] && joints[l]) joints[r]->swap_solve_order(*joints[l]);
}

glm::vec3 RagdollBody::_foot_home(const StepFrame& f, Side side, const glm::vec3& axis) const {
  return f.pred + axis * (side_sign(side) * FOOT_HALF_GAP);
}

void RagdollBody::_pick_step(StepFrame& f) {
  constexpr float STAGGER_LEAD_T = 0.42f;  // s a staggering body's feet look ahead
  // Where the feet should be soon.
  f.pred = f.p + f.vh * (f.staggering ? STAGGER_LEAD_T : STEP_LEAD_T) + _v_des * STEP_LEAD_T + _slope_stance;
  // A body that wants to move steps at the staggering distance: a slow walker's lead alone
  // (STEP_LEAD_T times its speed) stays under the standing distance, and its planted legs hold
  // the pelvis over the feet, so it would never get going.
  float far = f.staggering || f.speed > WANTS_TO_MOVE ? STEP_AT_MOVING : STEP_AT_STANDING;
  for (Side side : SIDES) {
    const float d = glm::length(horizontal(_feet[side].target - _foot_home(f, side, f.r)));
    if (d > far) {
      far = d;
      f.pick = side;
    }
  }
}

void RagdollBody::_pick_turn_step(StepFrame& f) {
  // Turning on the spot: below TURN_V m/s of wanted speed and SETTLED_V m/s of drift, with both
  // feet down. A crouching body that stands still keeps its feet.
  constexpr float SETTLED_V = 0.45f;
  constexpr float CROUCHED = 0.15f, CROUCH_DRIFT_V = 0.6f;
  f.none_stepping = !_feet.r.stepping && !_feet.l.stepping;
  if (f.speed >= TURN_V) {
    _turning = false;
  } else if (f.none_stepping && f.vh_len < SETTLED_V) {
    const float limit = _turning && _twist_max > 0.0f ? TURN_SQUARE : TURN_STEP + _twist_max;
    _turning = std::fabs(_hip_turn) > limit;
    if (_turning) {
      Side side = _hip_turn < 0.0f ? Side::R : Side::L;
      if (_turn_step_side == side) side = opposite(side);  // turn steps alternate
      f.pick = side;
      f.turn_step = true;
    }
  }
  if (!_turning && _crouch_w > CROUCHED && f.speed < STILL_V && f.vh_len < CROUCH_DRIFT_V && !f.staggering)
    f.pick.reset();
}

void RagdollBody::_start_step(const StepFrame& f) {
  // The step's end leads by the pelvis's drift over this time (s), and the steps' durations (s);
  // a limper hurries the good leg and drags the bad one.
  constexpr float WALK_DRIFT_T = 0.12f, STAGGER_DRIFT_T = 0.2f;
  constexpr float WALK_DUR = 0.24f, STAGGER_DUR = 0.17f, TURN_DUR = 0.18f;
  constexpr float LIMP_FROM = 0.15f, LIMP_BAD_DUR = 0.34f, LIMP_GOOD_DUR = 0.17f;
  constexpr float MIN_WAY = 0.05f;  // m below which a step is not checked for a drop
  if (_shoving_t > 0.0f) return;
  if (_running && !f.staggering) {
    _run_step(f.p, f.vh, f.r);
    return;
  }
  if (!f.none_stepping || !f.pick) return;
  const Side pick = *f.pick;
  const glm::vec3 hip_r(std::cos(_hip_yaw), 0.0f, -std::sin(_hip_yaw));
  const glm::vec3 axis = f.turn_step ? hip_r : f.r;
  FootStep& foot = _feet[pick];
  glm::vec3 home = _foot_home(f, pick, axis) + f.vh * (f.turn_step    ? 0.0f
                                                       : f.staggering ? STAGGER_DRIFT_T
                                                                      : WALK_DRIFT_T);
  const glm::vec3 way = horizontal(home - foot.target);
  const float way_len = glm::length(way);
  if (way_len > MIN_WAY && _is_edge_drop(foot.target, way / way_len, way_len).edge)
    home = f.p + _slope_stance + axis * (side_sign(pick) * FOOT_HALF_GAP);  // step in place
  foot.from = foot.target;
  foot.to = _ground_point(home);
  foot.t = 0.0f;
  foot.stepping = true;
  foot.run = false;
  foot.turn = f.turn_step;
  foot.dur = f.turn_step ? TURN_DUR : f.staggering ? STAGGER_DUR : WALK_DUR;
  if (!f.turn_step && _limp_amt > LIMP_FROM && _limp_side)
    foot.dur = pick == _limp_side ? LIMP_BAD_DUR : LIMP_GOOD_DUR;
  if (f.turn_step) _turn_step_side = pick;
}

void RagdollBody::_drive_feet(const StepFrame& f, float dt, float b) {
  // The pelvis takes back part of the feet's horizontal pull: 40 % standing, more the faster the
  // body goes (per m/s above a walk) and the more it is pushed past its wanted speed.
  constexpr float GIVE_BACK = 0.4f, GIVE_BACK_PER_V = 0.55f, GIVE_BACK_WALK = 0.9f, GIVE_BACK_PUSHED = 2.0f;
  const float g = std::max(f.speed, f.vh_len);
  const float over = std::max(f.vh_len - f.speed, 0.0f);
  const float give_back =
      clampf(GIVE_BACK + (g - GIVE_BACK_WALK) * GIVE_BACK_PER_V + GIVE_BACK_PUSHED * over, GIVE_BACK, 1.0f);
  for (Side side : SIDES) {  // right then left
    _advance_step(side, dt);
    _pull_foot(side, f.p, b, give_back);
  }
}

void RagdollBody::_advance_step(Side side, float dt) {
  constexpr float RUN_ALONG_FROM = -0.2f;  // a running foot is already on its way at touch-off
  FootStep& f = _feet[side];
  if (!f.stepping) return;
  f.t = std::min(1.0f, f.t + dt / std::max(f.dur, 1e-3f));
  float along, lift;
  if (f.run) {
    along = smoothstep(RUN_ALONG_FROM, 1.0f, f.t);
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

void RagdollBody::_pull_foot(Side side, const glm::vec3& pelvis_pos, float b, float give_back) {
  // A spring toward the target a little above the ground (1/s^2, 1/s), per kg of a 5 kg leg; a
  // hurt leg keeps at least 20 % of it.
  constexpr float SOLE = 0.03f, PULL_K = 260.0f, PULL_D = 26.0f, LEG_MASS = 5.0f, HURT_MIN = 0.2f;
  const FootStep& f = _feet[side];
  const int foot = FOOT_OF[side];
  RigidBody* body = parts[foot];
  if (!body || !_usable(foot)) return;
  const PartState& s = _ps[foot];
  const glm::vec3 acc = (f.target + UP * SOLE - s.pos) * PULL_K - s.vel * PULL_D;
  glm::vec3 force = acc * (LEG_MASS * b * clampf(leg_hp[side], HURT_MIN, 1.0f));
  const float cap = f.run && f.stepping ? RUN_SWING_FORCE : FOOT_FORCE;
  const float len = glm::length(force);
  if (len > cap) force *= cap / len;
  _apply_force(body, force);
  if (RigidBody* pelvis = parts[PELVIS]) {
    _apply_force(pelvis, -horizontal(force) * give_back);
    _apply_torque(pelvis, -glm::cross(s.pos - pelvis_pos, force) * (b * STEP_MOMENT_COMP));
  }
}

void RagdollBody::_run_step(const glm::vec3& pelvis, const glm::vec3& vh, const glm::vec3& right) {
  if (_feet.r.stepping || _feet.l.stepping) return;
  const glm::vec3 d = glm::length(vh) > 0.3f ? glm::normalize(vh) : safe_normalized(_v_des, glm::vec3(0.0f));
  if (glm::dot(d, d) < 0.5f) return;
  std::optional<Side> pick;
  float trail = RUN_PUSH_OFF;
  for (Side side : SIDES) {
    const float t = glm::dot(horizontal(pelvis - _feet[side].target), d);
    if (t >= trail) {
      trail = t;
      pick = side;
    }
  }
  if (!pick) return;
  const float s = std::max(glm::dot(vh, d), 0.5f);
  const float dur = clampf((RUN_TOUCHDOWN + RUN_PUSH_OFF) / s, 0.2f, 0.4f);
  FootStep& f = _feet[*pick];
  f.from = f.target;
  f.to = _ground_point(pelvis + d * (s * dur + RUN_TOUCHDOWN) + right * (side_sign(*pick) * 0.1f));
  f.t = 0.0f;
  f.stepping = true;
  f.run = true;
  f.turn = false;
  f.dur = dur;
}
