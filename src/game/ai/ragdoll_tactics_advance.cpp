// The bounding advance: moving up from one firing position to the next toward the order's goal.

#include <algorithm>
#include <cmath>

#include "game/ai/mind_queries.h"
#include "game/ai/ragdoll_tactics.h"
#include "game/core/game.h"
#include "platform/math/math_util.h"

bool RagdollTactics::_advance(float delta, const glm::vec3& tp) {
  const bool to_objective = !is_set(_order_goal) || _flat_dist(_order_goal, *_objective) <= GOAL_IS_OBJ;
  const glm::vec3 goal = is_set(_order_goal) ? _order_goal : *_objective;
  const glm::vec3 pelvis = ps(PELVIS).pos;
  if (!is_set(_adv_spot)) {
    _adv_spot = _advance_spot(tp, goal);
    if (!is_set(_adv_spot)) {
      if (to_objective) return false;  // no position on the way: straight onto the objective
      // Toward a flank goal a bound without cover is a straight step.
      _adv_spot = _snapped(pelvis + clamp_length(horizontal(goal - pelvis), ADV_STEP));
    }
    _adv_t = 0.0f;
    _route_to(_adv_spot);
  }
  _adv_t += delta;
  const float off = _flat_dist(pelvis, _adv_spot);
  if (off < ADV_AT || _adv_t > ADV_MAX_T || (!steering()._has_goal && off < ADV_ROUTE_END)) {
    _order_done = true;
    clear_goal();
    if (gun) _take_position(tp, HOLD_REACH);
    return true;
  }
  if (!steering()._has_goal) {
    _route_to(_adv_spot);
    if (!steering()._has_goal) _adv_spot = UNSET;  // chosen again next tick
  }
  if (steering()._has_goal) set_goal(steering()._goal, ADV_SPEED, ADV_STOP);
  return true;
}

glm::vec3 RagdollTactics::_advance_spot(const glm::vec3& tp, const glm::vec3& goal) {
  MindQueries* q = _queries();
  if (!q || !is_finite(tp) || !is_finite(goal)) return UNSET;
  const glm::vec3 pelvis = ps(PELVIS).pos;
  const glm::vec3 here{pelvis.x, ground_y(), pelvis.z};
  const float my_gd = _flat_dist(here, goal);
  _cover_cands(tp, true, pelvis, _adv_cands);
  glm::vec3 best = UNSET;
  float best_score = std::numeric_limits<float>::infinity();
  for (const CoverCandidate& c : _adv_cands) {
    const float sd = c.d;
    if (sd > ADV_STEP) break;  // nearest first: every later one is farther still
    const float gd = _flat_dist(c.spot, goal);
    if (gd > my_gd - ADV_GAIN || sd < ADV_MIN) continue;
    const float score = gd + ADV_SD_K * sd + ADV_DANGER_K * Game::get().get_danger_at(c.spot);
    if (!(score < best_score) || _spot_taken(c.spot) || !_hidden_at(tp, c.spot, *q)) continue;
    const bool corner = is_set(c.out);
    if (corner ? !_corner_ok(tp, c.spot, c.out, *q) : !_fire_line_at(tp, c.spot, *q)) continue;
    if (_nav_dist(here, c.spot) > ADV_PATH_K * sd + ADV_PATH_EXTRA) continue;
    best = c.spot;
    best_score = score;
  }
  return best;
}
