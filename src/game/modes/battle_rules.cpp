/*
 * Scores a point battle from head counts alone. Each step() moves control, where positive belongs
 * to side 0 and negative to side 1, then updates the out timers, and then tests for an end on
 * those fresh values. start() must reset both before another fight.
 */
#include "game/modes/battle_rules.h"

#include <algorithm>
#include <cmath>

bool BattleRules::on_point(const glm::vec3& pelvis, const glm::vec3& point) {
  const glm::vec2 across{pelvis.x - point.x, pelvis.z - point.z};
  const float up = pelvis.y - point.y;
  return glm::length(across) < OBJ_RADIUS && up > ON_POINT_LOW && up < ON_POINT_HIGH;
}

// Four fighters give 1.75 / 40 = 0.04375 per second, about 23 s from neutral; a fifth adds
// nothing.
float BattleRules::capture_rate(int n) {
  if (n <= 0) return 0.0f;
  return (1.0f + CAPTURE_MORE * float(std::min(n, CAPTURE_COUNTED) - 1)) / CAPTURE_T;
}

void BattleRules::start() {
  _control = 0.0f;
  _out_t = {0.0f, 0.0f};
}

void BattleRules::set_control(float c) {
  // NaN and infinities are ignored, because clamp would let a NaN through.
  if (std::isfinite(c)) _control = std::clamp(c, -1.0f, 1.0f);
}

std::optional<BattleRules::Outcome> BattleRules::step(float delta, float fight_t, const Counts& counts) {
  _capture(delta, counts);
  // One fit fighter is enough to reset a side's timer to zero.
  for (size_t side = 0; side < 2; ++side) _out_t[side] = counts.fit[side] == 0 ? _out_t[side] + delta : 0.0f;
  return _end_test(fight_t, counts);
}

void BattleRules::_capture(float delta, const Counts& counts) {
  const int red = counts.on_point[0], blue = counts.on_point[1];
  if ((red > 0) == (blue > 0)) return;  // contested or empty: it holds
  const float target = red > 0 ? 1.0f : -1.0f;
  const float step = capture_rate(std::max(red, blue)) * delta;
  // Clamping lands control on exactly 1 or -1, the values _end_test looks for.
  _control = target > 0.0f ? std::min(1.0f, _control + step) : std::max(-1.0f, _control - step);
}

// The order decides ties: a taken point beats a side being out, and both beat the time limit.
std::optional<BattleRules::Outcome> BattleRules::_end_test(float fight_t, const Counts& counts) const {
  if (_control >= 1.0f) return Outcome{0, TOOK};
  if (_control <= -1.0f) return Outcome{1, TOOK};
  const bool red_out = _out_t[0] > OUT_T, blue_out = _out_t[1] > OUT_T;
  if (red_out && blue_out) return Outcome{-1, NOBODY};
  if (red_out) return Outcome{1, PUT_OUT};
  if (blue_out) return Outcome{0, PUT_OUT};
  if (fight_t <= TIME_LIMIT) return std::nullopt;
  if (std::abs(_control) > HELD_LEAN) return Outcome{_control > 0.0f ? 0 : 1, HELD_MORE};
  if (counts.fit[0] != counts.fit[1]) return Outcome{counts.fit[0] > counts.fit[1] ? 0 : 1, MORE_LEFT};
  return Outcome{-1, TIME_RAN_OUT};
}
