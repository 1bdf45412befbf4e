// Blood on the floor under a body: pools of lying wounds, smears where a lying body slides
// through the film, and the pool under a corpse.

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "game/health/blood.h"
#include "game/health/blood_film.h"
#include "game/health/ragdoll_physiology.h"
#include "platform/math/math_util.h"
#include "platform/physics/physics_query.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/projected_decal.h"
#include "platform/scene/world3d.h"

namespace {

const glm::vec3 UPWARD{0.0f, 1.0f, 0.0f};

// A wound pools only this wet, and at most this high above the ground (m).
constexpr float POOL_WET = 0.3f;
constexpr float POOL_HIGH = 0.4f;
// Skin around a wound dries over this many seconds.
constexpr float WET_FADE = 30.0f;
// A source that moves further than this (m) starts over; one still this long (s) pools.
constexpr float POOL_MOVE = 0.1f;
constexpr float POOL_STILL = 2.0f;
// A new puddle or splat is laid this far (m) from the last one; a pour spreads this wide.
constexpr float POOL_APART = 0.4f;
constexpr float POUR_RADIUS = 0.1f;
// The corpse pool: the ray above and below the chest (m), the final size (m) and its growth (s).
constexpr float CORPSE_RAY_UP = 0.2f;
constexpr float CORPSE_RAY_DOWN = 1.0f;
constexpr float CORPSE_POOL_MIN = 0.9f;
constexpr float CORPSE_POOL_MAX = 1.5f;
constexpr float CORPSE_POOL_T = 9.0f;
// The least radius of a box part's smear (m).
constexpr float SMEAR_R_MIN = 0.04f;

// The wounds of one part that feed a pool this tick.
struct PoolGroup {
  glm::vec3 sum{0.0f};
  int count = 0;
  float wettest = 0.0f;
  float flow = 0.0f;
};

bool live_decal(Object* o) {
  const Node* n = dynamic_cast<Node*>(o);
  return n && !n->is_queued_for_deletion();
}

}  // namespace

void RagdollPhysiology::_pool_under(float delta) {
  const bool high = bleeds_out();
  const bool lying = state() == State::DOWN || state() == State::DEAD;
  _tissue_state().set_wet(std::max(wet() - delta / WET_FADE, 0.0f));

  // By part, in part order: the pools are laid (and their random looks drawn) in that order.
  std::array<PoolGroup, PART_COUNT> groups{};
  for (const std::shared_ptr<WoundRecord>& wp : _wounds) {
    WoundRecord& w = *wp;
    RigidBody* body = w.body.get();
    if (!body || (w.detached && !high)) continue;
    if (!is_finite(w.local) || !is_finite(w.normal) || !std::isfinite(w.rate)) continue;
    if (w.part < 0 || w.part >= PART_COUNT) continue;
    w.wet = std::max(w.wet - delta / WET_FADE, clampf(w.rate / 5.0f, 0.0f, 1.0f));
    if (!w.detached) _tissue_state().set_wet(std::max(wet(), w.wet));
    if (!(lying || w.detached) || w.wet < POOL_WET) continue;
    const glm::vec3 p = body->global_transform().xform(w.local);
    if (p.y - ground_y() > POOL_HIGH) continue;
    PoolGroup& g = groups[size_t(w.part)];
    g.sum += p;
    ++g.count;
    g.wettest = std::max(g.wettest, w.wet);
    g.flow += w.flow;
  }

  Blood& fx = Blood::get();
  for (size_t part = 0; part < groups.size(); ++part) {
    const PoolGroup& g = groups[part];
    std::optional<PoolSource>& found = _pool_src[part];
    if (g.count == 0) {
      found.reset();
      continue;
    }
    const glm::vec3 mean = g.sum / float(g.count);
    const glm::vec3 floor_at(mean.x, ground_y(), mean.z);
    if (!found) {
      found.emplace().at = floor_at;
      continue;
    }
    PoolSource& src = *found;
    if (glm::length(glm::vec2(floor_at.x - src.at.x, floor_at.z - src.at.z)) > POOL_MOVE) {
      src.at = floor_at;
      src.still = 0.0f;
      continue;
    }
    src.still += delta;
    if (src.still < POOL_STILL) continue;
    if (high && fx.pour(floor_at, g.flow * delta, POUR_RADIUS)) continue;

    const float base = 0.2f + 0.2f * g.wettest;
    if (!is_set(src.pooled_at) || glm::distance(floor_at, src.pooled_at) > POOL_APART) {
      if (high) {
        src.puddle = fx.puddle(floor_at, UPWARD, base);
        src.ml = 0.0f;
      } else {
        fx.splat(floor_at, UPWARD, base);
      }
      src.pooled_at = floor_at;
    }
    if (!high) continue;
    Object* puddle = src.puddle.get();
    auto* decal = dynamic_cast<ProjectedDecal*>(puddle);
    if (!decal || !live_decal(puddle) || glm::distance(decal->global_position(), src.pooled_at) > POOL_APART)
      continue;
    src.ml += g.flow * delta;
    const float size = std::min(base + std::sqrt(src.ml) * PUDDLE_GROW, PUDDLE_MAX);
    if (size > decal->size.x) fx.grow_puddle(decal, size);
  }
}

void RagdollPhysiology::_smear_floor(float delta) {
  Blood& fx = Blood::get();
  if (!fx.has_film() || !(state() == State::DOWN || state() == State::DEAD)) return;
  std::array<float, PART_COUNT> feed{};
  for (const std::shared_ptr<WoundRecord>& w : _wounds)
    if (w->part >= 0 && w->part < PART_COUNT && std::isfinite(w->flow)) feed[size_t(w->part)] += w->flow;

  for (int i = 0; i < PART_COUNT; ++i) {
    RigidBody* body = part(i);
    if (!body || _blown[i]) continue;
    const glm::vec3 vel = body->linear_velocity();
    if (glm::length(glm::vec2(vel.x, vel.z)) < BloodFilm::SLIDING) continue;
    const Transform3D xf = body->global_transform();
    const glm::vec3 c = xf.origin;
    const auto& [kind, size] = part_shape(i);
    glm::vec3 a = c, e = c;
    float r = size.x;
    if (kind == PartShape::CAPSULE) {
      const glm::vec3 up = safe_normalized(xf.basis.y(), UPWARD);
      const float reach = std::max(size.y * 0.5f - size.x, 0.0f);
      a = c - up * reach;
      e = c + up * reach;
    } else if (kind == PartShape::BOX) {
      std::array<float, 3> flat{};
      float vertical = 0.0f;
      int longest = 0;
      for (int j = 0; j < 3; ++j) {
        const glm::vec3 axis = safe_normalized(xf.basis.m[j], UPWARD);
        flat[size_t(j)] = glm::length(glm::vec2(axis.x, axis.z)) * size[j];
        vertical += std::abs(axis.y) * size[j] * 0.5f;
        if (flat[size_t(j)] > flat[size_t(longest)]) longest = j;
      }
      std::array<float, 3> sorted = flat;
      std::sort(sorted.begin(), sorted.end());
      const glm::vec3 axis = safe_normalized(xf.basis.m[longest], UPWARD);
      a = c - axis * size[longest] * 0.5f;
      e = c + axis * size[longest] * 0.5f;
      r = std::max(sorted[1] * 0.5f, SMEAR_R_MIN);
      a.y = e.y = c.y - vertical + r;
    }
    fx.smear(body, a, e, r, vel, feed[size_t(i)] * delta, delta);
  }
}

void RagdollPhysiology::_make_pool() {
  Blood& fx = Blood::get();
  RigidBody* chest = part(CHEST);
  World3D* world = world3d();
  if (fx.has_film() || !chest || !world) return;
  const glm::vec3 at = chest->global_position();
  RayQuery ray;
  ray.from = at + UPWARD * CORPSE_RAY_UP;
  ray.to = at - UPWARD * CORPSE_RAY_DOWN;
  ray.mask = GROUND_MASK;
  RayHit hit;
  if (!world->service<PhysicsWorld>().intersect_ray(ray, hit)) return;
  fx.pool(hit.position, hit.normal, _rng.randf_range(CORPSE_POOL_MIN, CORPSE_POOL_MAX), CORPSE_POOL_T);
}
