/*
 * Works out the limp, the yaw of hips and chest against the feet, and the feet's shift on a slope,
 * and keeps them between ticks. read_limp sets the side and amount that limp_roll turns into an
 * angle, so it has to run first for the roll to match the legs. stance_and_turn writes its yaws
 * both to the shared Frame and to the members behind the getters.
 */
#include "game/body/balance.h"

#include <algorithm>
#include <cmath>

#include "game/body/stepping.h"
#include "platform/math/math_util.h"

namespace {

const glm::vec3 UP(0.0f, 1.0f, 0.0f);

// Yaw of a horizontal direction (0 faces -Z, positive turns left).
float yaw_of(const glm::vec3& d) {
  return std::atan2(-d.x, -d.z);
}

}  // namespace

// A full limp on the right leg with the weight on it gives -(0.06 + 0.1) * 1 = -0.16 rad.
float Balance::limp_roll() const {
  if (!_limp_side) return 0.0f;
  return (_limp_side == Side::R ? -1.0f : 1.0f) * (TUNING.limp_roll + TUNING.limp_roll_on_leg * _on_bad_leg) *
         _limp_amt;
}

void Balance::read_limp(const BySide<float>& leg_hp, const Stepping& steps, float limp_full, float dt) {
  float best = 0.0f;
  std::optional<Side> limp;
  for (Side side : SIDES) {
    const float w = 1.0f - clampf(leg_hp[side], 0.0f, 1.0f);
    if (w > best + TUNING.clearly_worse) {
      best = w;
      limp = side;
    }
  }
  _limp_side = limp;
  _limp_w = limp ? best : 0.0f;
  _limp_amt = limp ? smoothstep(0.0f, limp_full, best) : 0.0f;
  float on_bad = 0.0f;
  if (limp) {
    const Side good = opposite(*limp);
    on_bad = steps.foot(good).stepping && !steps.foot(*limp).stepping ? 1.0f : 0.0f;
  }
  _on_bad_leg = move_toward(_on_bad_leg, on_bad, TUNING.on_bad_rate * dt);
}

void Balance::stance_and_turn(Frame& f, const Stepping& steps, const StanceAsk& ask) {
  glm::vec3 stance = horizontal(steps.foot(Side::R).target - steps.foot(Side::L).target);
  if (glm::dot(stance, stance) <= TUNING.square_gap2) stance = f.right;
  // The cross product turns the left-to-right line of the feet into their heading: (1, 0, 0) gives
  // (0, 0, -1), yaw 0.
  const float stance_yaw = yaw_of(glm::cross(UP, stance));
  const float turn = wrap_angle(ask.facing - stance_yaw);
  _hip_turn = turn;
  f.hip_yaw = ask.facing;
  f.chest_yaw = ask.facing;
  _twist = 0.0f;
  if (f.speed < ask.turn_v) {
    const float hip = clampf(turn, -ask.hip_lead, ask.hip_lead);
    const float lim = ask.hip_lead + _twist_max;
    const float chest = clampf(turn, -lim, lim);
    f.hip_yaw = stance_yaw + hip;
    f.chest_yaw = stance_yaw + chest;
    _twist = chest - hip;
  }
  if (ask.lead != 0.0f) {
    const float t2 = clampf(_twist - ask.lead, -TUNING.twist_max, TUNING.twist_max);
    // The chest moves by the same step as the twist, so it stays at hip yaw plus twist even where
    // the clamp bites.
    f.chest_yaw += t2 - _twist;
    _twist = t2;
  }
  _hip_yaw = f.hip_yaw;
}

void Balance::lean_stance(const glm::quat& hip_base) {
  _slope_stance = horizontal(hip_base * -UP) * TUNING.leg_reach;
}

void Balance::run_clock(float dt) {
  _bump_cooldown = std::max(0.0f, _bump_cooldown - dt);
}
