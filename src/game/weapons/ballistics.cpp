#include "game/weapons/ballistics.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>

#include "game/body/ragdoll_body.h"
#include "game/core/calibers.h"
#include "game/core/game.h"
#include "game/core/sfx.h"
#include "game/health/blood.h"
#include "game/health/gib.h"
#include "game/health/ragdoll_physiology.h"
#include "game/weapons/bullet_target.h"
#include "game/weapons/tracer_streak.h"
#include "platform/math/math_util.h"
#include "platform/physics/physics_query.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/random/rng.h"
#include "platform/render/material.h"
#include "platform/render/mesh_instance_3d.h"
#include "platform/render/primitive_mesh.h"
#include "platform/scene/scene.h"
#include "platform/scene/tween.h"

namespace {

Rng& spatter_rng() {
  static Rng rng = [] {
    Rng r;
    Game::get().randomize_rng(r);
    return r;
  }();
  return rng;
}

// The node that takes player hits: the body itself or the node that owns it.
BulletTarget* bullet_target(PhysicsBody* body) {
  if (auto* t = dynamic_cast<BulletTarget*>(body)) return t;
  return dynamic_cast<BulletTarget*>(body->parent());
}

}  // namespace

const char* TraceResult::what_name(What w) {
  switch (w) {
    case What::PART:
      return "part";
    case What::STUMP:
      return "stump";
    case What::PLAYER:
      return "player";
    case What::GIB:
      return "gib";
    case What::BODY:
      return "body";
    case What::STATIC:
      return "static";
  }
  return "body";
}

TraceResult Ballistics::trace(PhysicsWorld& space, const glm::vec3& origin, const glm::vec3& dir_in,
                              const CaliberRecord& caliber, std::vector<const PhysicsBody*>& exclude,
                              uint32_t mask, std::vector<TraceResult::Step>* log) {
  TraceResult result;
  result.pos = origin;
  const float dir_len = glm::length(dir_in);
  if (!is_finite(origin) || !is_finite(dir_in) || !(dir_len > 1e-6f)) return result;
  const glm::vec3 dir = dir_in / dir_len;
  const glm::vec3 end = origin + dir * TRACE_RANGE;

  CaliberRecord cal = caliber;
  result.pos = end;
  bool first_of_shot = true;
  bool pierced = false;
  glm::vec3 start = origin;      // where this step's ray begins, as far as the bullet goes
  glm::vec3 cast_from = origin;  // where it is cast from (see the pass-through case)
  for (int step = 0; step < TRACE_STEPS; ++step) {
    RayQuery q;
    q.from = cast_from;
    q.to = end;
    q.mask = mask;
    q.exclude = exclude;
    RayHit hit;
    if (!space.intersect_ray(q, hit)) return result;
    result.pos = hit.position;
    PhysicsBody* body = hit.body;
    TraceResult::Step entry;
    entry.body = body;
    entry.name = body->name();
    entry.point = hit.position;
    entry.damage = cal.damage;
    entry.impulse = cal.impulse;
    entry.pen = cal.pen;

    auto* rigid = dynamic_cast<RigidBody*>(body);
    RagdollPhysiology* owner =
        rigid && rigid->has_meta("ragdoll") ? rigid->meta_object<RagdollPhysiology>("ragdoll") : nullptr;
    if (owner) {
      entry.what = TraceResult::What::STUMP;
      for (int p = 0; p < RagdollBody::PART_COUNT; ++p)
        if (owner->part(p) == rigid) {
          entry.what = TraceResult::What::PART;
          entry.part = p;
        }
      const bool was_dead = owner->is_dead();
      const RagdollPhysiology::BulletExit out =
          owner->bullet_hit(rigid, hit.position, hit.normal, dir, cal, first_of_shot);
      first_of_shot = false;
      pierced = true;
      result.ragdoll = owner;
      if (!was_dead && owner->is_dead()) result.killed = true;
      entry.exited = out.exited;
      if (log) log->push_back(entry);
      if (!out.exited) {
        result.pos = out.pos;
        return result;
      }
      exclude.push_back(body);
      // The next ray is cast from this body's entry with the body excluded, so a body that the
      // exit point lies inside (an arm held against the chest) is still met at its surface; a
      // ray never hits a shape it starts in. The bullet itself continues from the exit.
      start = out.pos;
      cast_from = hit.position;
      cal.damage *= PASS_KEEP;
      cal.impulse *= PASS_KEEP;
      cal.pen = out.pen;
      continue;
    }
    if (BulletTarget* target = bullet_target(body)) {
      entry.what = TraceResult::What::PLAYER;
      if (log) log->push_back(entry);
      target->bullet_hit_player(hit.position, dir, cal);
      result.player = dynamic_cast<Node*>(target);
      return result;
    }
    if (auto* gib = dynamic_cast<Gib*>(body)) {
      entry.what = TraceResult::What::GIB;
      if (log) log->push_back(entry);
      gib->hit(hit.position, dir, cal.impulse);
      exclude.push_back(body);
      start = cast_from = hit.position;
      continue;
    }
    const bool is_static = body->body_kind() == PhysicsBody::STATIC;
    entry.what = is_static ? TraceResult::What::STATIC : TraceResult::What::BODY;
    if (rigid) rigid->apply_impulse(dir * cal.impulse * PUSH_SHARE, hit.position - rigid->global_position());
    Blood& blood = Blood::get();
    blood.bullet_hole(hit.position, hit.normal, body);
    if (pierced && glm::length(hit.position - start) < SPLAT_REACH) {
      const float r = spatter_rng().randf_range(0.3f, 0.45f);
      blood.splat(hit.position, hit.normal, r * (0.6f + 0.4f * caliber.spray), dir * 8.0f, body);
      entry.splat = true;
    }
    blood.sparks(hit.position, hit.normal);
    entry.sound = is_static ? "concrete" : "hit";
    Sfx::get().play_at(entry.sound, hit.position, IMPACT_DB);
    if (log) log->push_back(entry);
    return result;
  }
  // Five objects passed: the bullet ends where it entered the last one ("pos" already says so).
  return result;
}

TracerStreak* Ballistics::_new_streak(Node& parent) {
  // Every streak shares one box a metre long, stretched along the path by its transform.
  static const std::shared_ptr<Mesh> unit_streak =
      PrimitiveMesh::make(PrimitiveMesh::box(glm::vec3(TRACER_WIDTH, TRACER_WIDTH, 1.0f)));
  return parent.add_child(std::make_unique<TracerStreak>(unit_streak, TRACER_COLOR));
}

TracerStreak* Ballistics::_next_streak(Node& parent) {
  std::vector<KeptStreak>& kept = _kept_streaks();
  // A kept streak whose parent went (or that was freed some other way) is gone for good.
  std::erase_if(kept, [](const KeptStreak& k) { return !k.alive.get(); });
  for (KeptStreak& k : kept) {
    if (!k.streak->retired() || k.streak->parent() != &parent) continue;
    k.streak->revive();
    return k.streak;
  }
  TracerStreak* streak = _new_streak(parent);
  if (kept.size() < KEPT_STREAKS) kept.push_back({streak, Handle<TracerStreak>(streak)});
  return streak;
}

void Ballistics::_end_streak(const Handle<TracerStreak>& held) {
  TracerStreak* s = held.get();
  if (!s) return;
  for (KeptStreak& k : _kept_streaks()) {
    if (k.streak != s) continue;
    s->retire();
    k.alive = Handle<TracerStreak>(s);
    return;
  }
  s->free_later();  // made past the cap: freed as it fades out
}

std::vector<Ballistics::KeptStreak>& Ballistics::_kept_streaks() {
  static std::vector<KeptStreak> kept = [] {
    std::vector<KeptStreak> v;
    v.reserve(KEPT_STREAKS);
    return v;
  }();
  return kept;
}

Node* Ballistics::tracer(Node* parent, const glm::vec3& a, const glm::vec3& b) {
  if (!parent || !is_finite(a) || !is_finite(b)) return nullptr;
  const glm::vec3 path = b - a;
  const float length = glm::length(path);
  if (!(length >= TRACER_MIN)) return nullptr;
  // The announcement is built only when someone listens: a burst of fire makes many tracers.
  Game& game = Game::get();
  if (game.has_net_hook()) game.net_fx("tracer", nlohmann::json::array({{a.x, a.y, a.z}, {b.x, b.y, b.z}}));

  Scene* scene = parent->scene();
  TracerStreak* streak = scene ? _next_streak(*parent) : _new_streak(*parent);
  const glm::vec3 z = path / length;
  const glm::vec3 helper = std::abs(z.y) < 0.99f ? glm::vec3(0, 1, 0) : glm::vec3(1, 0, 0);
  const glm::vec3 x = glm::normalize(glm::cross(helper, z));
  const glm::vec3 y = glm::cross(z, x);
  streak->set_global_transform(Transform3D(Basis(x, y, z * length), (a + b) * 0.5f));

  if (!scene) {
    streak->free_later();
    return streak;
  }
  Handle<TracerStreak> held(streak);
  // It lives less than a frame at 20 frames a second: drawn once all the same.
  Tween* t = scene->create_tween(streak);
  t->set_drawn_once(true);
  t->tween_float(
      [held](float alpha) {
        if (TracerStreak* s = held.get()) s->set_alpha(alpha);
      },
      TRACER_COLOR.w, 0.0f, TRACER_FADE);
  t->tween_callback([held] { _end_streak(held); });
  return streak;
}
