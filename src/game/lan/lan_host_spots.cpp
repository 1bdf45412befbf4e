// Spawn spots: a random point of the walk map clear of the living players (and, at night, of
// the bots) where a standing body fits; the clearance shrinks over the attempts, and an arena
// spawn point serves when no attempt succeeds.
#include "game/lan/lan_host.h"
#include "game/modes/level.h"
#include "game/modes/mode_host.h"
#include "game/player/player.h"
#include "game/ragdoll/active_ragdoll.h"
#include "platform/nav/nav_service.h"
#include "platform/physics/capsule_shape.h"
#include "platform/physics/physics_query.h"
#include "platform/physics/physics_world.h"

glm::vec3 LanHost::spawn_spot(bool clear_of_bots) {
  World3D* w = world3d();
  const NavMap* nav = w ? &w->service<NavService>().map() : nullptr;
  if (nav && nav->update_count() > 0) {
    for (int attempt = 0; attempt < SPAWN_TRIES; ++attempt) {
      const glm::vec3 point = nav->random_point(_rng);
      if (point == glm::vec3(0.0f)) break;  // the map has no point to give
      if (_halloween && point.y > NIGHT_SPOT_MAX_Y) continue;
      if (const std::optional<glm::vec3> spot = _try_spot(point, attempt, clear_of_bots)) return *spot;
    }
  }
  return _arena_spawn_point();
}

std::optional<glm::vec3> LanHost::_try_spot(const glm::vec3& point, int attempt, bool clear_of_bots) {
  const float clearance = SPAWN_CLEAR * (1.0f - float(attempt) / SPAWN_SHRINK);
  for (const Seat& s : _players) {
    const Player* p = s.player.get();
    if (p && !p->is_queued_for_deletion() && !p->dead() &&
        glm::length(p->global_position() - point) < clearance)
      return std::nullopt;
  }
  if (clear_of_bots) {
    for (const Handle<ActiveRagdoll>& h : _bots) {
      const ActiveRagdoll* bot = h.get();
      const RigidBody* chest = bot ? bot->part(RagdollBody::CHEST) : nullptr;
      if (chest && !bot->is_dead() && glm::length(chest->global_position() - point) < clearance)
        return std::nullopt;
    }
  }
  World3D* w = world3d();
  if (!w) return std::nullopt;
  const CapsuleShape standing(SPOT_RADIUS, SPOT_HEIGHT);
  ShapeQuery q;
  q.shape = &standing;
  q.transform.origin = point + glm::vec3(0.0f, SPOT_CENTRE_UP, 0.0f);
  q.mask = Layers::WORLD | Layers::RAGDOLL;
  q.max_results = 1;
  _spot_hits.clear();
  if (w->service<PhysicsWorld>().intersect_shape(q, _spot_hits) > 0) return std::nullopt;
  return point + glm::vec3(0.0f, SPOT_RAISE, 0.0f);
}

glm::vec3 LanHost::_arena_spawn_point() {
  const Level* level = host() ? host()->host_level() : nullptr;
  if (!level) return glm::vec3(0.0f);
  if (level->spawn_points.empty()) return level->player_spawn;
  const size_t i = size_t(_rng.randi_range(0, int64_t(level->spawn_points.size()) - 1));
  return level->spawn_points[i];
}
