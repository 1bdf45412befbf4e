// Running and walking: the flee search, paths and their lengths on the two navigation maps,
// walkable spots, routes into the body's steering fields, and the next bend for a body on the
// floor.
#include <cmath>

#include "game/ai/mind_queries.h"
#include "game/ai/ragdoll_cover.h"
#include "game/core/game.h"
#include "platform/math/math_util.h"
#include "platform/nav/nav_map.h"

namespace {
// Stands for "cannot be walked" in `_nav_dist` and for "no goal was set" in `_route_to`, so plain
// comparisons handle both cases without a flag.
constexpr float INF = std::numeric_limits<float>::infinity();
}  // namespace

// ---- fleeing ------------------------------------------------------------------------------

RagdollCover::FleeChoice RagdollCover::_flee_choice(const glm::vec3& tp) {
  // Every early return hands back this record with its unset spot, which is what `_flee_spot` then
  // gives its caller.
  FleeChoice best;
  MindQueries* q = _queries();
  const NavMap* map = _world_map();
  if (!q || !is_finite(tp) || !_nav_ready(map)) return best;
  const glm::vec3 here = _here();
  const glm::vec3 pelvis = ps(PELVIS).pos;
  const glm::vec3 away = horizontal(pelvis - tp);
  const float a0 =
      glm::length(away) > FLEE_NO_BEARING ? std::atan2(away.z, away.x) : _rng.randf_range(0.0f, kTau);
  const float from_d = _flat_dist(pelvis, tp);
  for (int i = 0; i < FLEE_BEARINGS; ++i) {
    // The index is centred: i = 0..8 gives offsets of -4..4 steps, so the fan spans 1.6 rad to
    // each side of `a0`, just past a right angle.
    const float a = a0 + float(i - FLEE_BEARINGS / 2) * FLEE_BEARING_STEP;
    const glm::vec3 dir(std::cos(a), 0.0f, std::sin(a));
    for (const float distance : FLEE_DISTANCES) {
      const glm::vec3 raw = here + dir * distance;
      const glm::vec3 spot = q->closest_point(*map, raw);
      // These tests come before `_flee_score` because that one runs a path query, up to 27 times
      // per call.
      if (!is_finite(spot) || spot.y - ground_y() > NAV_SAME_LEVEL || _spot_taken(spot)) continue;
      const std::optional<float> score = _flee_score(tp, here, raw, spot, distance, from_d, *q);
      // The strict comparison keeps the earlier sample on a tie.
      if (score && *score > best.score && *score > 0.0f) best = {spot, *score};
    }
  }
  return best;
}

std::optional<float> RagdollCover::_flee_score(const glm::vec3& tp, const glm::vec3& here,
                                               const glm::vec3& raw, const glm::vec3& spot, float distance,
                                               float from_d, MindQueries& q) {
  const float gain = _flat_dist(spot, tp) - from_d;
  if (gain < FLEE_GAIN) return std::nullopt;
  // `_nav_scratch` is shared with `_nav_dist`, `_route_to` and `_body_next`; calling one of them
  // before the loop below ends would replace this path.
  _nav_path(here, spot, _nav_scratch);
  if (_nav_scratch.empty() || _flat_dist(_nav_scratch.back(), spot) > FLEE_PATH_END) return std::nullopt;
  float walk = 0.0f;
  for (size_t i = 1; i < _nav_scratch.size(); ++i) {
    if (_nav_scratch[i].y - ground_y() > NAV_SAME_LEVEL) return std::nullopt;
    walk += glm::distance(_nav_scratch[i - 1], _nav_scratch[i]);
  }
  // A spot sampled at 4 m may cost at most 4 * 1.8 + 1 = 8.2 m of walking; longer detours are
  // dropped.
  if (walk > distance * FLEE_WALK_K + FLEE_WALK_EXTRA) return std::nullopt;
  // A gain of 4 m over a 4 m walk, with no danger and no miss, scores 4 - 1 = 3. The capped miss
  // takes off at most 3, as much as the hidden bonus can add.
  float score = gain - FLEE_WALK_COST * walk - FLEE_DANGER_K * Game::get().get_danger_at(spot) -
                FLEE_MISS_K * std::min(_flat_dist(raw, spot), FLEE_MISS_MAX);
  if (!q.ray_clear(tp, spot + glm::vec3(0, HIP_H, 0))) score += FLEE_HIDDEN_BONUS;
  return score;
}

// ---- paths --------------------------------------------------------------------------------

bool RagdollCover::_nav_ready(const NavMap* map) {
  return map && map->update_count() > 0;
}

void RagdollCover::_nav_path(const glm::vec3& from, const glm::vec3& to, std::vector<glm::vec3>& out,
                             bool wide) const {
  // Cleared before the checks, so a map that is not ready leaves an empty path rather than the
  // last caller's.
  out.clear();
  const NavMap* map = wide ? _wide_map() : _world_map();
  MindQueries* q = _queries();
  if (!q || !_nav_ready(map)) return;
  q->path(*map, from, to, out);
}

float RagdollCover::_nav_dist(const glm::vec3& from, const glm::vec3& to) {
  if (!is_finite(from) || !is_finite(to)) return INF;
  _nav_path(from, to, _nav_scratch);
  // An empty path has two meanings: on a ready map there is no way, without one the straight
  // distance stands in.
  if (_nav_scratch.empty()) return _nav_ready(_world_map()) ? INF : _flat_dist(from, to);
  if (_flat_dist(_nav_scratch.back(), to) > PATH_REACH) return INF;
  float length = 0.0f;
  for (size_t i = 1; i < _nav_scratch.size(); ++i)
    length += glm::distance(_nav_scratch[i - 1], _nav_scratch[i]);
  return length;
}

glm::vec3 RagdollCover::_walk_spot(const glm::vec3& p) const {
  const NavMap* map = _world_map();
  MindQueries* q = _queries();
  if (!is_finite(p) || !q || !_nav_ready(map)) return UNSET;
  // Asks at this body's ground height, not at `p.y`, so a raised `p` does not pull the answer to
  // another level.
  const glm::vec3 spot = q->closest_point(*map, {p.x, ground_y(), p.z});
  if (!is_finite(spot) || std::abs(spot.y - ground_y()) > NAV_SAME_LEVEL) return UNSET;
  return spot;
}

void RagdollCover::_route_to(const glm::vec3& to, bool wide) {
  // Runs before the finite test, so a bad target also ends the old route.
  clear_goal();
  if (!is_finite(to)) return;
  const glm::vec3 here = _here();
  _nav_path(here, to, _nav_scratch, wide);
  if (wide && _nav_scratch.empty()) _nav_path(here, to, _nav_scratch, false);
  const glm::vec3 pelvis = ps(PELVIS).pos;
  const size_t n = _nav_scratch.size();
  for (size_t i = 1; i < n; ++i) {
    // The last point is kept even when it is near the pelvis, so a path of two or more points
    // still sets a goal.
    if (i + 1 < n && _flat_dist(_nav_scratch[i], pelvis) <= ROUTE_PASSED) continue;
    add_waypoint(_nav_scratch[i]);
  }
  // The last bit off the mesh is walked straight when it is short, and everything without
  // navigation.
  const float off = steering()._has_goal ? _flat_dist(steering().destination(), to) : INF;
  // A miss of 0.9 m adds `to`; one of 1.5 m adds it only without navigation, and up to 0.6 m
  // counts as arrived.
  if (off > PATH_REACH && (off < ROUTE_OFF_MESH || !_nav_ready(_world_map()))) add_waypoint(to);
}

glm::vec3 RagdollCover::_body_next(const glm::vec3& from, const glm::vec3& to, float ahead) {
  if (!is_finite(from) || !is_finite(to)) return UNSET;
  _nav_path({from.x, ground_y(), from.z}, to, _nav_scratch, true);
  // Skips the start and the end, so a straight or empty path falls through to `to`.
  for (size_t i = 1; i + 1 < _nav_scratch.size(); ++i) {
    if (_flat_dist(_nav_scratch[i], from) <= ahead) continue;
    return {_nav_scratch[i].x, ground_y(), _nav_scratch[i].z};
  }
  return to;
}
