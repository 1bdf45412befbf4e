// What the gun aims at: the watched target's point, the part of an enemy body in sight, a team
// fighter's choice of enemy and giving up on one it cannot hit; what its pellets do to the
// target's view and to the enemies they pass; and the shoulder's clear line and side-steps.
#include <algorithm>
#include <cmath>
#include <string>

#include "game/ai/mind_queries.h"
#include "game/ai/ragdoll_gun.h"
#include "game/ai/zemro_eye.h"
#include "game/body/walk_target.h"
#include "game/core/game.h"
#include "platform/math/math_util.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"

namespace {

/// The point of the segment a..b nearest p.
glm::vec3 nearest_on_segment(const glm::vec3& a, const glm::vec3& b, const glm::vec3& p) {
  const glm::vec3 ab = b - a;
  const float len2 = glm::dot(ab, ab);
  if (!(len2 > 1e-12f)) return a;
  return a + ab * std::clamp(glm::dot(p - a, ab) / len2, 0.0f, 1.0f);
}

/// Parts an enemy is aimed at, in the order they are tried.
constexpr const char* AIM_PARTS[3] = {"chest", "head", "pelvis"};

const ZemroEye* eye_of(const SpatialNode* n) {
  return dynamic_cast<const ZemroEye*>(n);
}

glm::vec3 chest_of(const RagdollBody& r) {
  const RigidBody* c = r.part(RagdollBody::CHEST);
  return c ? c->global_position() : r.center();
}

}  // namespace

// ------------------------------------------------------------------ the aim point

std::optional<glm::vec3> RagdollGun::_gun_target() {
  // 1.
  const SpatialNode* t = steering().walk_target.get();
  const auto* wt = dynamic_cast<const WalkTarget*>(t);
  if (!ai_enabled || !t || (wt && wt->target_dead()) || !sees_target()) return std::nullopt;
  const ZemroEye* e = eye_of(t);
  // 2.
  if (team() >= 0 && e && shuns(e->zemro.get())) return std::nullopt;
  // 3. A ragdoll outside teams aims only once something has stirred it.
  if (team() < 0 && alert() < CALM_ALERT && fear() < CALM_FEAR && suspicion() < CALM_SUSPICION &&
      threat_memory() <= 0.0f)
    return std::nullopt;
  // 4.
  glm::vec3 at = _player_eye() - glm::vec3(0.0f, TARGET_DROP, 0.0f);
  if (e) {
    if (!e->zemro.get()) return std::nullopt;
    at = _enemy_part();
  }
  // 5.
  if (!is_finite(at) || glm::distance(at, chest_of(*this)) > GUN_RANGE) return std::nullopt;
  return at;
}

glm::vec3 RagdollGun::_enemy_part() {
  // 1.
  const ZemroEye* e = eye_of(steering().walk_target.get());
  const RagdollSenses* o = e ? e->zemro.get() : nullptr;
  if (!o) return _player_eye();
  // 2., 3. The first part that a ray from the gun reaches, re-chosen every AIM_PART_T of calls.
  _aim_part_t -= float(Scene::TICK);
  if (_aim_part_t <= 0.0f) {
    _aim_part_t = AIM_PART_T;
    _aim_part = AIM_PARTS[0];
    const WeaponPickup* g = gun.get();
    const glm::vec3 from = g ? g->muzzle() : head_position();
    MindQueries* q = _mind_queries();
    for (const char* name : AIM_PARTS) {
      const RigidBody* p = o->part(name);
      if (p && q && q->ray_clear(from, p->global_position())) {
        _aim_part = name;
        break;
      }
    }
  }
  // 4., 5.
  const RigidBody* p = o->part(_aim_part);
  if (!p) {
    _aim_part = AIM_PARTS[0];
    p = o->part(_aim_part);
  }
  return p ? p->global_position() : o->center();
}

bool RagdollGun::_is_target_body(const RagdollPhysiology* r) const {
  if (aim_override()) return _point_body.get() && _point_body.get() == r;
  const ZemroEye* e = eye_of(steering().walk_target.get());
  return e && e->zemro.get() && e->zemro.get() == r;
}

bool RagdollGun::shuns(const RagdollBody* enemy) const {
  for (const auto& [who, until] : _shun)
    if (who.get() == enemy && until > age()) return true;
  return false;
}

// ------------------------------------------------------------------ choosing the enemy

void RagdollGun::_pick_enemy() {
  // 1.
  const SpatialNode* cur = eye_of(steering().walk_target.get());
  Scene* s = scene();
  if (!s) return;
  // 2. - 5.
  MindQueries* q = _mind_queries();
  const glm::vec3 me = chest_of(*this);
  const glm::vec3 head = head_position();
  ZemroEye* best = nullptr;
  float best_score = 0.0f;
  for (const char* group : {"npc", TEAM_PLAYERS})
    for (Node* n : s->nodes_in_group(group)) {
      const auto* c = dynamic_cast<const RagdollGun*>(n);
      if (!c || c->team() < 0 || _friend(*c) || c->is_queued_for_deletion() || shuns(c)) continue;
      auto* e = dynamic_cast<ZemroEye*>(c->eye.get());
      if (!e || e->dead) continue;
      const float d = glm::distance(chest_of(*c), me);
      const SpatialNode* cam = e->target_cam();
      const bool seen =
          d < GUN_RANGE && q && q->ray_clear(head, cam ? cam->global_position() : e->global_position());
      const bool armed = c->gun.get() || c->is_in_group("blade");
      const float score =
          d + (seen ? 0.0f : UNSEEN) - (e == cur ? ENEMY_KEEP : 0.0f) + (armed ? 0.0f : UNARMED_LATER);
      if (!best || score < best_score) {
        best = e;
        best_score = score;
      }
    }
  // 6.
  if (steering().walk_target.get() == best) return;
  _no_shot_t = 0.0f;
  set_walk_target(Handle<SpatialNode>(best));
  _tgt_prev = UNSET;
  forget_target_seen();
}

void RagdollGun::_check_no_shot(float delta, const std::optional<glm::vec3>& tgt) {
  // 1.
  const ZemroEye* e = eye_of(steering().walk_target.get());
  if (!tgt || !e) {
    _no_shot_t = 0.0f;
    return;
  }
  // 2.
  _no_shot_t += delta;
  if (_no_shot_t <= NO_SHOT) return;
  _no_shot_t = 0.0f;
  RagdollSenses* enemy = e->zemro.get();
  if (!enemy) return;
  _shun.emplace_back(Handle<RagdollBody>(enemy), age() + double(SHUN));
  _enemy_t = 0.0f;
  _log_event([&] {
    std::string line = _tagged() + " has no shot at ";
    enemy->append_tag(line);
    line += " and leaves him be";
    return line;
  });
}

// ------------------------------------------------------------------ what a pellet passes

void RagdollGun::_shot_by(const glm::vec3& a, const glm::vec3& b) {
  auto* wt = dynamic_cast<WalkTarget*>(steering().walk_target.get());
  if (!wt) return;
  const glm::vec3 at = _player_eye();
  if (glm::distance(nearest_on_segment(a, b, at), at) <= SHAKE_NEAR) wt->add_shake(SHAKE);
}

void RagdollGun::_enemy_near_miss(const glm::vec3& a, const glm::vec3& b, const RagdollPhysiology* struck) {
  Scene* s = scene();
  if (!s) return;
  // Held by handle: a body that feels the pellet may change the group. The list is taken out
  // while in use, so a near miss felt within another keeps its own.
  std::vector<Handle<RagdollGun>> near = std::move(_near_missed);
  near.clear();
  for (Node* n : s->nodes_in_group("npc")) {
    auto* r = dynamic_cast<RagdollGun*>(n);
    if (!r || r == struck || _friend(*r) || r->is_dead()) continue;
    const glm::vec3 c = chest_of(*r);
    if (glm::distance(nearest_on_segment(a, b, c), c) <= NEAR_MISS) near.emplace_back(r);
  }
  for (const Handle<RagdollGun>& h : near)
    if (RagdollGun* r = h.get()) r->near_miss(a);
  _near_missed = std::move(near);
}

// ------------------------------------------------------------------ clear lines and side-steps

bool RagdollGun::_gun_line(const glm::vec3& tgt, const glm::vec3& at) {
  const RigidBody* pelvis = part(PELVIS);
  const glm::vec3 p = _is_inf(at) ? (pelvis ? pelvis->global_position() : center()) : at;
  const glm::vec3 ahead = horizontal(tgt - p);
  const float len = glm::length(ahead);
  if (!(len > 1e-4f) || !is_finite(ahead)) return false;
  const glm::vec3 right = glm::cross(ahead / len, glm::vec3(0, 1, 0));
  const float side = _gun_side == Side::R ? 1.0f : -1.0f;
  const glm::vec3 shoulder = glm::vec3(p.x, ground_y() + FIRE_H, p.z) + right * (SHOULDER.x * side);
  MindQueries* q = _mind_queries();
  return q && q->ray_clear(shoulder, tgt);
}

glm::vec3 RagdollGun::_clear_step(const glm::vec3& tgt) {
  const RigidBody* pelvis = part(PELVIS);
  MindQueries* q = _mind_queries();
  if (!pelvis || !q) return UNSET;
  const glm::vec3 p = pelvis->global_position();
  const glm::vec3 ahead = horizontal(tgt - p);
  const float len = glm::length(ahead);
  // A target on the pelvis gives no side to step to.
  if (!(len > 1e-4f) || !is_finite(ahead)) return UNSET;
  const glm::vec3 n = glm::cross(ahead / len, glm::vec3(0, 1, 0));
  for (const float off : {STEP_OUT, -STEP_OUT, 2.0f * STEP_OUT, -2.0f * STEP_OUT}) {
    const glm::vec3 c = p + n * off;
    const glm::vec3 beyond = c + n * (off > 0.0f ? STEP_ROOM : -STEP_ROOM);
    if (q->ray_clear(p, beyond) && _gun_line(tgt, c)) return c;
  }
  return UNSET;
}
