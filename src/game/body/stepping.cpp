/*
 * Plans the feet's steps and moves each held point along its arc; the forces that pull the feet
 * there are applied elsewhere. Each update fills a frame through `pick`, then `pick_turn`, which
 * may replace or drop the chosen foot. `take` begins the step and `advance` carries it to its end
 * over later ticks.
 */
#include "game/body/stepping.h"

#include <algorithm>
#include <cmath>

#include "platform/math/math_util.h"

namespace {
const glm::vec3 UP(0.0f, 1.0f, 0.0f);
}  // namespace

void Stepping::plant(Side side, const glm::vec3& at) {
  FootStep& f = _feet[side];
  f.target = f.from = f.to = at;
  f.t = 1.0f;
  f.stepping = false;
  f.run = f.turn = false;
}

// All three points move together because `advance` rebuilds `target` from `from` and `to`.
void Stepping::carry(const glm::vec3& offset) {
  for (Side side : SIDES) {
    _feet[side].target += offset;
    _feet[side].from += offset;
    _feet[side].to += offset;
  }
}

void Stepping::take(Side side, const glm::vec3& to, float dur, Kind kind) {
  FootStep& f = _feet[side];
  f.from = f.target;
  f.to = to;
  f.t = 0.0f;
  f.stepping = true;
  f.run = kind == Kind::RUN;
  f.turn = kind == Kind::TURN;
  f.dur = dur;
  if (kind == Kind::TURN) _turn_step_side = side;
}

void Stepping::pick(Frame& f, const glm::vec3& v_des, const glm::vec3& slope_stance, float lead_t) const {
  f.pred = f.p + f.vh * (f.staggering ? TUNING.stagger_lead_t : lead_t) + v_des * lead_t + slope_stance +
           glm::cross(UP, f.r) * (TUNING.crouch_reach * f.crouch_w);
  // A body that wants to move steps at the moving distance: a slow walker's lead alone (the lead
  // time times its speed) stays under the standing distance, and its planted legs hold the pelvis
  // over the feet, so it would never get going.
  float far = f.staggering || f.speed > TUNING.wants_to_move ? TUNING.at_moving : TUNING.at_standing;
  // `far` rises to the best distance so far: at a 0.07 limit, 0.09 right and 0.12 left pick the
  // left; a tie keeps the right.
  for (Side side : SIDES) {
    const float d = glm::length(horizontal(_feet[side].target - home(f, side, f.r)));
    if (d > far) {
      far = d;
      f.pick = side;
    }
  }
}

void Stepping::pick_turn(Frame& f, const TurnAsk& ask) {
  f.none_stepping = !stepping();
  if (f.speed >= ask.turn_v) {
    _turning = false;
  } else if (f.none_stepping && f.vh_len < TUNING.settled_v) {
    // Once turning, `turn_square` replaces the starting limit, so the turn's end has its own
    // threshold.
    const float limit = _turning && ask.twist_max > 0.0f ? ask.turn_square : ask.turn_step + ask.twist_max;
    _turning = std::fabs(ask.hip_turn) > limit;
    if (_turning) {
      Side side = ask.hip_turn < 0.0f ? Side::R : Side::L;
      if (_turn_step_side == side) side = opposite(side);  // turn steps alternate
      f.pick = side;
      f.turn_step = true;
    }
  }
  if (!_turning && ask.crouch_w > TUNING.crouched && f.speed < ask.still_v &&
      f.vh_len < TUNING.crouch_drift_v && !f.staggering)
    f.pick.reset();
}

void Stepping::advance(Side side, float dt, float walk_lift, float run_lift) {
  FootStep& f = _feet[side];
  if (!f.stepping) return;
  // The floor on `dur` keeps a zero-length step from dividing by zero.
  f.t = std::min(1.0f, f.t + dt / std::max(f.dur, 1e-3f));
  float along, lift;
  if (f.run) {
    // The negative edge puts the ramp a sixth in at t = 0.
    along = smoothstep(TUNING.run_along_from, 1.0f, f.t);
    lift = run_lift;
  } else if (f.turn) {
    along = smoothstep(0.0f, 1.0f, f.t);
    lift = TUNING.turn_lift;
  } else {
    along = smoothstep(0.0f, 1.0f, f.t);
    lift = walk_lift;
  }
  f.target = glm::mix(f.from, f.to, along) + UP * (lift * std::sin(kPi * f.t));
  // `run` stays set after landing, so it must be read together with `stepping`.
  if (f.t >= 1.0f) {
    f.stepping = false;
    f.turn = false;
  }
}
