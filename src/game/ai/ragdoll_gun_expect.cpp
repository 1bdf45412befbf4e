#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "game/ai/mind_queries.h"
#include "game/ai/ragdoll_gun.h"
#include "game/core/layers.h"
#include "platform/math/math_util.h"
#include "platform/physics/physics_query.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"

std::optional<glm::vec3> RagdollGun::_expect_at() {
  // Only a fighting mind expects a threat; a hider only while it peeks or moves.
  const bool fighting = mode == Mode::FIGHT || mode == Mode::HUNT || mode == Mode::COVER || mode == Mode::CAPTURE;
  if (!ai_enabled || _gun_reload_t > 0.0f || !fighting) return std::nullopt;
  if (mode == Mode::COVER && !peeking() && !steering()._has_goal) return std::nullopt;
  if (!hunting && threat_memory() <= 0.0f) return std::nullopt;
  const RigidBody* chest = part(CHEST);
  const std::optional<glm::vec3> threat = _threat_pos();
  if (!chest || !threat) return std::nullopt;
  const glm::vec3 c = chest->global_position();
  if (glm::length(*threat - c) > EXPECT_RANGE) return std::nullopt;
  const glm::vec3 at = *threat - glm::vec3(0.0f, EXPECT_DROP, 0.0f);
  // The corner search runs every few frames; the offset it found holds in between.
  const Scene* s = scene();
  const int64_t frame = s ? int64_t(s->ticks_done()) : 0;
  if (frame - _expect_frame >= EXPECT_LOOK) {
    _expect_frame = frame;
    _expect_off = _corner_off(at);
  }
  return c + glm::angleAxis(_expect_off, glm::vec3(0, 1, 0)) * (at - c);
}

float RagdollGun::_corner_off(const glm::vec3& at) {
  const RigidBody* chest = part(CHEST);
  MindQueries* q = _mind_queries();
  if (!chest || !q) return 0.0f;
  const glm::vec3 c = chest->global_position();
  const float reach = std::min(glm::length(at - c), EXPECT_CLEAR);
  const glm::vec3 dir = safe_normalized(at - c, glm::vec3(0, 0, -1));
  // 0, then each step to the left before the same to the right.
  constexpr std::array<int, 7> steps{0, 1, -1, 2, -2, 3, -3};
  float best = 0.0f, best_d = -1.0f;
  for (int k : steps) {
    const float off = float(k) * EXPECT_OFF / 3.0f;
    RayQuery ray;
    ray.from = c;
    ray.to = c + glm::angleAxis(off, glm::vec3(0, 1, 0)) * dir * reach;
    ray.mask = Layers::WORLD;
    RayHit hit;
    if (!q->intersect_ray(ray, hit)) return off;
    // The straight line (tried first) stands unless a later ray reaches clearly farther.
    const float d = glm::length(hit.position - c);
    if (best_d < 0.0f || d > best_d + EXPECT_BETTER) {
      best = off;
      best_d = d;
    }
  }
  return best;
}
