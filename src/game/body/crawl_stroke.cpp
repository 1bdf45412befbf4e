/*
 * Advances the stroke phase each tick, pausing before the pull until the hand has reached far
 * enough, then records the plant.
 */
#include "game/body/crawl_stroke.h"

#include "platform/math/math_util.h"

bool CrawlStroke::advance(float dt, const Arm& arm) {
  if (_reach_from.x == UNSET.x) _reach_from = arm.hand;
  const float gain = glm::dot(arm.hand - _reach_from, arm.way);
  float ph = _crawl_ph + dt * TUNING.rate;
  const bool crosses = _crawl_ph < REACH_END && ph >= REACH_END;
  if (arm.working && crosses && (arm.ahead < TUNING.ahead || gain < TUNING.gain) &&
      _crawl_hold < TUNING.hold) {
    // Keeping the old phase makes the crossing test repeat next tick; once the hold runs out, the
    // hand plants anyway.
    ph = _crawl_ph;
    _crawl_hold += dt;
  } else if (arm.working && crosses) {
    _plant = {arm.hand.x, arm.ground_y, arm.hand.z};
    _haul = arm.ahead > 0.0f ? clampf(gain, 0.0f, arm.ahead) : 0.0f;
    _haul_from = arm.shoulder;
  }
  bool changed = false;
  if (ph >= 1.0f) {
    ph -= 1.0f;
    // A lone working arm keeps the next stroke.
    if (!arm.working || arm.other_works) _crawl_side = opposite(_crawl_side);
    _crawl_hold = 0.0f;
    _reach_from = UNSET;
    changed = true;
  }
  _crawl_ph = ph;
  return changed;
}
