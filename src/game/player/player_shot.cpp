// The player's shot: from the trigger to the hit marker, through the danger zones, the ragdolls'
// hearing, one bullet ray and tracer per pellet, and the near misses.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "game/core/game.h"
#include "game/player/player.h"
#include "game/player/player_arms.h"
#include "game/player/player_body.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/weapons/ballistics.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/math/math_util.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/scene.h"

namespace {

constexpr float ORIGIN_RADIUS = 4.0f;  // m, the zone where the shot was fired
constexpr float ORIGIN_INTENSITY = 0.4f;
constexpr float ORIGIN_LIFE = 8.0f;    // s
constexpr float IMPACT_RADIUS = 4.5f;  // m, the zone where a bullet ended
constexpr float IMPACT_INTENSITY = 0.6f;
constexpr float IMPACT_LIFE = 16.0f;   // s
constexpr float ADS_SPREAD = 0.35f;    // of the hip spread, fully aimed
constexpr float SPEED_SPREAD = 0.15f;  // more spread per m/s of horizontal speed
constexpr float SHOT_DB = -4.0f;
constexpr float KICK_UP = 0.3f;     // of the gun's kick that lifts its muzzle
constexpr float KICK_SHARE = 0.6f;  // of the kick that reaches the held gun

// A basis looking along `forward` with +Y up, or +Z up when the line is nearly vertical.
Basis aim_along(const glm::vec3& forward) {
  const glm::vec3 f = safe_normalized(forward, glm::vec3(0.0f, 0.0f, -1.0f));
  const glm::vec3 up = std::fabs(f.y) > 0.99f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
  return Basis::looking_at(f, up);
}

// The point of segment a..b closest to p.
glm::vec3 closest_on_segment(const glm::vec3& a, const glm::vec3& b, const glm::vec3& p) {
  const glm::vec3 ab = b - a;
  const float len2 = glm::dot(ab, ab);
  if (len2 <= 1e-12f) return a;
  return a + ab * std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f);
}

}  // namespace

void Player::_fire(const WeaponRecord& w) {
  // 1. A body whose hands hold no gun does not fire at all.
  PlayerBody* b = body();
  WeaponPickup* g = _body_gun();
  if (b && !g) return;
  // 2.
  _loadout.fire(w);
  hud_changed.emit();
  // 3.
  _sound(w.sound, SHOT_DB, 1.0f);
  kick_view(w);
  fired.emit(w);
  if (view()) view()->fired();
  // 4. The shot leaves the eye along the view, or the held gun's muzzle.
  const Transform3D eye = _cam ? _cam->global_transform() : global_transform();
  glm::vec3 origin = eye.origin;
  Basis aim = eye.basis.orthonormalized();
  if (g) {
    // 4.1.
    g->flash();
    const glm::vec3 barrel = g->barrel();
    const glm::vec3 up = g->global_transform().basis.orthonormalized().y();
    g->apply_impulse((-barrel * w.kick + up * (w.kick * KICK_UP)) * KICK_SHARE,
                     g->muzzle() - g->global_position());
    // 4.2.
    origin = g->muzzle();
    glm::vec3 line = barrel;
    // 4.3. Aimed down the sights, the point is the one the sight line meets.
    std::optional<glm::vec3> target = b->_gun_target();
    if (target && ads() > 0.5f) {
      const Transform3D gx = g->global_transform().orthonormalized();
      RayQuery q;
      q.from = gx.xform(PlayerBody::sight_eye(w));
      q.to = q.from - gx.basis.z() * PlayerBody::AIM_FAR;
      q.mask = MASK_SHOOT;
      const std::vector<const PhysicsBody*>& own = b->_own_rids();
      q.exclude = own;
      RayHit hit;
      PhysicsWorld* space = physics_world();
      target = space && space->intersect_ray(q, hit) && hit.body ? hit.position : q.to;
    }
    // 4.4. Near the barrel's line the shot goes to the point, else along the barrel.
    if (target) {
      const glm::vec3 to = safe_normalized(*target - origin, line);
      if (std::acos(std::clamp(glm::dot(to, line), -1.0f, 1.0f)) < AIM_SNAP) line = to;
    }
    // 4.5.
    aim = aim_along(line);
  }
  // 7.
  const glm::vec3 v = b ? _own_velocity() : velocity();
  const float speed = std::hypot(v.x, v.z);
  const float spread = w.spread * lerpf(1.0f, ADS_SPREAD, ads()) * (1.0f + SPEED_SPREAD * speed);
  shoot_line(w, origin, aim, spread);
}

void Player::shoot_line(const WeaponRecord& w, const glm::vec3& origin, const Basis& aim, float spread) {
  // 5.
  Game& game = Game::get();
  game.record_danger(origin, ORIGIN_RADIUS, ORIGIN_INTENSITY, ORIGIN_LIFE, DangerZone::Type::GUNFIRE_ORIGIN);
  // 6. Held by handle: what a ragdoll does on hearing may change the group or free a body.
  std::vector<Handle<ActiveRagdoll>> npcs;
  if (Scene* s = scene())
    for (Node* n : s->nodes_in_group("npc"))
      if (auto* r = dynamic_cast<ActiveRagdoll*>(n)) npcs.emplace_back(r);
  for (const Handle<ActiveRagdoll>& h : npcs)
    if (ActiveRagdoll* r = h.get()) r->heard_shot(origin, w.loudness());
  // 8.
  PhysicsWorld* world = physics_world();
  ShotReport report;
  report.gun = current();
  report.origin = origin;
  bool any_hit = false, any_kill = false;
  for (int k = 0; k < w.pellets; ++k) {
    const float nx = _rng.randfn(0.0f, 1.0f);
    const float ny = _rng.randfn(0.0f, 1.0f);
    const glm::vec3 dir = glm::normalize(-aim.z() + aim.x() * (nx * spread) + aim.y() * (ny * spread));
    Pellet pellet;
    pellet.end = origin + dir * Ballistics::TRACE_RANGE;
    if (world && w.cal) {
      std::vector<const PhysicsBody*> exclude = own_rids();  // the trace adds what it passes through
      const TraceResult res = Ballistics::trace(*world, origin, dir, *w.cal, exclude, MASK_SHOOT);
      pellet.end = res.pos;
      if (auto* hit = dynamic_cast<ActiveRagdoll*>(res.ragdoll.get())) {
        any_hit = true;
        any_kill = any_kill || res.killed;
        pellet.ragdoll = hit;
        pellet.killed = res.killed;
        _loadout.mark_hit(hit);
      }
    }
    game.record_danger(pellet.end, IMPACT_RADIUS, IMPACT_INTENSITY, IMPACT_LIFE,
                       DangerZone::Type::BULLET_IMPACT);
    const std::optional<glm::vec3> from = view() ? view()->muzzle() : std::nullopt;
    Ballistics::tracer(parent(), from.value_or(origin), pellet.end);
    for (const Handle<ActiveRagdoll>& h : npcs) {
      ActiveRagdoll* r = h.get();
      if (!r || h == pellet.ragdoll) continue;
      const glm::vec3 head_at = r->head_position();
      if (glm::distance(closest_on_segment(origin, pellet.end, head_at), head_at) < NEAR_MISS) {
        r->near_miss(origin);
        pellet.near.emplace_back(r);
      }
    }
    report.pellets.push_back(std::move(pellet));
  }
  // 9.
  if (any_hit) hit_confirmed.emit(any_kill);
  shot.emit(report);
}
