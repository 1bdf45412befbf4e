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
constexpr const Stepping::Tuning& T = Stepping::TUNING;

}  // namespace

void RagdollBody::_step_feet(float dt, float b) {
  StepFrame f;
  f.p = _ps[PELVIS].pos;
  f.vh = horizontal(_ps[PELVIS].vel);
  f.r = glm::vec3(std::cos(facing_), 0.0f, -std::sin(facing_));
  f.staggering = state_ == State::STAGGER;
  f.speed = glm::length(_v_des);
  f.vh_len = glm::length(f.vh);
  _steps.pick(f, _v_des, _balancing.slope_stance(), STEP_LEAD_T);  // 7
  _steps.pick_turn(f, {.hip_turn = _balancing.hip_turn(),
                       .twist_max = _balancing.twist_max(),
                       .crouch_w = _crouch_w,
                       .turn_v = TURN_V,
                       .still_v = STILL_V,
                       .turn_step = TURN_STEP,
                       .turn_square = TURN_SQUARE});  // 8
  _start_step(f);                                     // 9
  _drive_feet(f, dt, b);                              // 10
  if (_steps.stepping()) _swap_leg_order();
}

void RagdollBody::_swap_leg_order() {
  // The solver stops short of convergence and favours the joints it takes last: with the left
  // leg's joints always after the right's, the left sole of a 0.9 m/s walk lifted 4.5 cm and the
  // right 3.7 cm. Taking the legs in turn on every tick a foot steps lifts them 4.3 and 4.1 cm
  // (a solver run to convergence lifts both 4.2 cm). A body standing still keeps its order.
  for (auto [r, l] : {std::pair{R_THIGH, L_THIGH}, {R_SHIN, L_SHIN}, {R_FOOT, L_FOOT}})
    if (joints_[r] && joints_[l]) joints_[r]->swap_solve_order(*joints_[l]);
}

void RagdollBody::_start_step(const StepFrame& f) {
  if (_shoving_t > 0.0f) return;
  if (_balancing.running() && !f.staggering) {
    _run_step(f.p, f.vh, f.r);
    return;
  }
  if (!f.none_stepping || !f.pick) return;
  const Side pick = *f.pick;
  const glm::vec3 hip_r(std::cos(_balancing.hip_yaw()), 0.0f, -std::sin(_balancing.hip_yaw()));
  const glm::vec3 axis = f.turn_step ? hip_r : f.r;
  const FootStep& foot = _steps.foot(pick);
  glm::vec3 home = _steps.home(f, pick, axis) + f.vh * (f.turn_step    ? 0.0f
                                                        : f.staggering ? T.stagger_drift_t
                                                                       : T.walk_drift_t);
  const glm::vec3 way = horizontal(home - foot.target);
  const float way_len = glm::length(way);
  if (way_len > T.min_way && _is_edge_drop(foot.target, way / way_len, way_len).edge)
    home = f.p + _balancing.slope_stance() + axis * (side_sign(pick) * T.half_gap);  // step in place
  float dur = f.turn_step ? T.turn_dur : f.staggering ? T.stagger_dur : T.walk_dur;
  if (!f.turn_step && _balancing.limp_amount() > T.limp_from && _balancing.limp_side())
    dur = pick == _balancing.limp_side() ? T.limp_bad_dur : T.limp_good_dur;
  _steps.take(pick, _ground_point(home), dur, f.turn_step ? Stepping::Kind::TURN : Stepping::Kind::WALK);
}

void RagdollBody::_drive_feet(const StepFrame& f, float dt, float b) {
  const float g = std::max(f.speed, f.vh_len);
  const float over = std::max(f.vh_len - f.speed, 0.0f);
  const float give_back =
      clampf(T.give_back + (g - T.give_back_walk) * T.give_back_per_v + T.give_back_pushed * over,
             T.give_back, 1.0f);
  for (Side side : SIDES) {  // right then left
    _advance_step(side, dt);
    _pull_foot(side, f.p, b, give_back);
  }
}

void RagdollBody::_advance_step(Side side, float dt) {
  const float walk_lift = side == _balancing.limp_side()
                              ? lerpf(T.step_lift, T.limp_lift, _balancing.limp_amount())
                              : T.step_lift;
  _steps.advance(side, dt, walk_lift, RUN_LIFT);
}

void RagdollBody::_pull_foot(Side side, const glm::vec3& pelvis_pos, float b, float give_back) {
  const FootStep& f = _steps.foot(side);
  const int foot = FOOT_OF[side];
  RigidBody* body = parts_[foot];
  if (!body || !_usable(foot)) return;
  const PartState& s = _ps[foot];
  const glm::vec3 acc = (f.target + UP * T.sole - s.pos) * T.pull_k - s.vel * T.pull_d;
  glm::vec3 force = acc * (T.leg_mass * b * clampf(leg_hp()[side], T.hurt_min, 1.0f));
  const float cap = f.run && f.stepping ? RUN_SWING_FORCE : T.force;
  const float len = glm::length(force);
  if (len > cap) force *= cap / len;
  _apply_force(body, force);
  if (RigidBody* pelvis = parts_[PELVIS]) {
    _apply_force(pelvis, -horizontal(force) * give_back);
    _apply_torque(pelvis, -glm::cross(s.pos - pelvis_pos, force) * (b * STEP_MOMENT_COMP));
  }
}

void RagdollBody::_run_step(const glm::vec3& pelvis, const glm::vec3& vh, const glm::vec3& right) {
  if (_steps.stepping()) return;
  const glm::vec3 d = glm::length(vh) > 0.3f ? glm::normalize(vh) : safe_normalized(_v_des, glm::vec3(0.0f));
  if (glm::dot(d, d) < 0.5f) return;
  std::optional<Side> pick;
  float trail = RUN_PUSH_OFF;
  for (Side side : SIDES) {
    const float t = glm::dot(horizontal(pelvis - _steps.foot(side).target), d);
    if (t >= trail) {
      trail = t;
      pick = side;
    }
  }
  if (!pick) return;
  const float s = std::max(glm::dot(vh, d), 0.5f);
  const float dur = clampf((RUN_TOUCHDOWN + RUN_PUSH_OFF) / s, 0.2f, 0.4f);
  _steps.take(*pick,
              _ground_point(pelvis + d * (s * dur + RUN_TOUCHDOWN) + right * (side_sign(*pick) * 0.1f)), dur,
              Stepping::Kind::RUN);
}
