// Choosing where to stroll: away from danger, to cover when afraid, to open floor on the level.

#include <cmath>
#include <glm/gtc/constants.hpp>

#include "game/ai/mind_queries.h"
#include "game/core/game.h"
#include "game/ragdoll/active_ragdoll.h"
#include "platform/math/math_util.h"
#include "platform/nav/nav_map.h"

// Chooses the next stroll and hands it to _route_to and _pace. A frightened body with a known
// threat goes to cover, or stays put if already there; otherwise danger and threat add up to a
// push that biases random tries. _wander_try accepts a spot only after floor, danger and path
// tests, with _open_floor probing around it. If each try fails, no new route is set.
void ActiveRagdoll::_pick_wander() {
  const glm::vec3 p = ps(PELVIS).pos;
  const glm::vec3 here(p.x, ground_y(), p.z);
  glm::vec3 push = Game::get().danger_avoidance_vector(p);
  if (!is_finite(push)) push = glm::vec3(0.0f);
  const std::optional<glm::vec3> threat = _threat_pos();
  if (fear() > WANDER_FEAR && threat) {
    if (const std::optional<CoverSpot> spot = _cover_spot(*threat, COVER_STAY)) {
      if (_flat_dist(spot->spot, p) > WANDER_AT_COVER) {
        _route_to(spot->spot);
        _pace(WANDER_SPEED, WANDER_STOP);
      }
      return;
    }
    push += safe_normalized(horizontal(p - *threat), glm::vec3(0.0f)) * 2.0f * fear();
  }
  for (int i = 0; i < WANDER_TRIES; ++i)
    if (_wander_try(p, here, push)) return;
}

bool ActiveRagdoll::_wander_try(const glm::vec3& p, const glm::vec3& here, const glm::vec3& push) {
  float heading = _rng.randf_range(0.0f, glm::two_pi<float>());
  // The push is followed only by chance, so some tries can still find a way out when the floor
  // ahead of it is blocked.
  if (glm::length(push) > WANDER_PUSH_MIN && _rng.randf() < WANDER_PUSH_CHANCE)
    heading = std::atan2(push.z, push.x) + _rng.randf_range(-WANDER_PUSH_SPREAD, WANDER_PUSH_SPREAD);
  const float dist = _rng.randf_range(WANDER_DIST[0], WANDER_DIST[1]);
  // Cosine goes to x and sine to z, matching the atan2(z, x) above.
  const glm::vec3 raw = p + glm::vec3(std::cos(heading), 0.0f, std::sin(heading)) * dist;
  const glm::vec3 spot = _walk_spot(raw);
  if (!is_set(spot) || _flat_dist(spot, p) < WANDER_MIN_MOVE) return false;
  if (Game::get().is_point_dangerous(spot, WANDER_DANGER)) return false;
  if (_flat_dist(raw, spot) > WANDER_SPOT_MISS || !_open_floor(spot)) return false;
  _nav_path(here, spot, _wander_path);
  // The path may stop short of the spot, so its end is checked too.
  if (_wander_path.empty() || _flat_dist(_wander_path.back(), spot) > WANDER_SPOT_MISS) return false;
  float length = 0.0f;
  for (size_t i = 1; i < _wander_path.size(); ++i) {
    if (std::abs(_wander_path[i].y - ground_y()) > NAV_SAME_LEVEL) return false;  // a ramp or a ledge
    length += glm::distance(_wander_path[i - 1], _wander_path[i]);
  }
  // Refuses long detours to a spot that is near in a straight line.
  if (length > WANDER_PATH_K * dist + WANDER_PATH_EXTRA) return false;
  _route_to(spot);
  _pace(WANDER_SPEED, WANDER_STOP);
  return true;
}

bool ActiveRagdoll::_open_floor(const glm::vec3& spot) {
  const NavMap* map = _world_map();
  MindQueries* q = _queries();
  // Without queries or a ready map no spot counts as open, so wandering waits.
  if (!q || !_nav_ready(map) || !is_finite(spot)) return false;
  static constexpr glm::vec3 DIRS[4] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, -1}, {0, 0, 1}};
  for (const glm::vec3& d : DIRS) {
    const glm::vec3 probe = spot + d * WANDER_CLEAR;
    const glm::vec3 near = q->closest_point(*map, probe);
    // A probe off the floor snaps back to its edge; a large snap means a wall or a drop within
    // WANDER_CLEAR.
    if (!is_finite(near) || _flat_dist(near, probe) > WANDER_CLEAR_MISS) return false;
  }
  return true;
}
