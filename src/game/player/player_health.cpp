// The player's health on the capsule: hits of bullets and blades, regeneration, death and the
// way back, and which ragdoll and which physics bodies are the player's own.
#include <algorithm>
#include <cmath>
#include <string>

#include "game/core/calibers.h"
#include "game/core/game.h"
#include "game/health/blood.h"
#include "game/health/ragdoll_physiology.h"
#include "game/player/player.h"
#include "game/player/player_arms.h"
#include "game/player/player_body.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/weapons/melee.h"
#include "game/weapons/weapon_pickup.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera_3d.h"

namespace {

constexpr float HEAD_BAND = 0.2f;  // m below the eye; a hit above it is a head hit
constexpr float SHAKE_BASE = 0.25f;
constexpr float SHAKE_PER = 80.0f;  // damage per unit of shake
constexpr float KNOCK_PER = 30.0f;  // damage that doubles the view() knock
constexpr float PUSH_K = 0.08f;     // of the round's impulse pushes the capsule (m/s per N s)

bool finite(const glm::vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

}  // namespace

std::string Player::_who() const {
  // The name comes from LAN peers: nothing in it may break a log line.
  std::string name;
  for (const char c : net_name())
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) name += c;
  return name.empty() ? "Player" : name;
}

void Player::bullet_hit_player(const glm::vec3& point, const glm::vec3& dir, const CaliberRecord& cal) {
  // 1.
  if (dead() || !finite(point) || !finite(dir)) return;
  // 2., 3.
  const float eye_y = _cam ? _cam->global_position().y : global_position().y + HEAD_Y;
  const bool head_hit = point.y > eye_y - HEAD_BAND;
  const float damage = cal.damage * (head_hit ? HEAD_MULT : 1.0f);
  // 4.
  _vitals.take(damage);
  // 5.-7. The view shakes and is knocked up and aside; the capsule is pushed along the round.
  add_shake(SHAKE_BASE + damage / SHAKE_PER);
  const glm::vec2 knock{_rng.randf_range(0.01f, 0.04f), _rng.randf_range(-0.04f, 0.04f)};
  _look.knock(knock * (1.0f + damage / KNOCK_PER));
  set_velocity(velocity() + glm::vec3(dir.x, 0.0f, dir.z) * cal.impulse * PUSH_K);
  // 8., 9.
  Blood::get().spray(point, dir + glm::vec3(0.0f, 0.2f, 0.0f), 6, 3.0f, 0.4f);
  _sound("flesh", -2.0f, _rng.randf_range(0.8f, 1.1f));
  // 10.
  damaged.emit(damage);
  Game::get().log_event(_who() + " hit (" + cal.name + (head_hit ? ", head" : "") +
                        "): " + std::to_string(int(std::ceil(health()))) + " HP");
  hud_changed.emit();
  // 11.
  if (health() <= 0.0f) _die();
}

void Player::blade_hit_player(const glm::vec3& point, const glm::vec3& dir) {
  bullet_hit_player(point, dir, RagdollPhysiology::BLADE);
}

void Player::_die() {
  _vitals.die();
  _loadout.stop_reload();
  _look.drop_aim();
  if (_melee) _melee->reset();
  if (view() && view()->grabbed) view()->drop();
  Game::get().log_event(_who() + " was killed");
  hud_changed.emit();
}

void Player::_health_step(float delta) {
  // A body's health is its own; the capsule heals after a quiet spell.
  if (_vitals.step(delta, !body())) _come_back();
}

void Player::_come_back() {
  // 1. `place_at` restarts the eye track, so the camera does not glide from where the player fell.
  _vitals.revive();
  set_velocity(glm::vec3(0.0f));
  place_at(spawn_point());
  // 2.
  if (_melee) _melee->clean();
  // 3. The old corpse stays in the arena as an ordinary corpse, its head seen again.
  if (PlayerBody* c = _embodiment.corpse()) c->show_head();
  _embodiment.forget_corpse();
  // 4. Outside "ARMS" a new body stands at the spawn point, armed with what is in hand.
  if (!view()) _spawn_body();
  // 5.
  Game::get().log_event(_who() + " respawned");
  hud_changed.emit();
}

void Player::respawn_now() {
  _arm_katana(false);
  if (PlayerBody* b = body()) {
    if (WeaponPickup* g = b->gun.get()) g->free_later();
    b->free_later();
  }
  _embodiment.let_go();
  _vitals.end_wait();
  _come_back();
}

ActiveRagdoll* Player::shown_body() const {
  if (net_view()) return _remote.puppet();
  if (PlayerBody* b = body()) return b;
  if (dead())
    if (PlayerBody* c = _embodiment.corpse()) return c;
  return nullptr;
}

const std::vector<const PhysicsBody*>& Player::own_rids() const {
  std::vector<const PhysicsBody*>& out = _own_list;
  out.assign(1, this);
  if (net_view()) {
    for (const Handle<PhysicsBody>& h : _remote.puppet_rids())
      if (const PhysicsBody* b = h.get()) out.push_back(b);
    return out;
  }
  if (const PlayerBody* b = body()) {
    const std::vector<const PhysicsBody*>& own = b->_own_rids();
    out.insert(out.end(), own.begin(), own.end());
  }
  if (const RigidBody* k = _embodiment.katana().body()) out.push_back(k);
  return out;
}

glm::vec3 Player::_own_velocity() const {
  if (const PlayerBody* b = body())
    if (const RigidBody* pelvis = b->part(RagdollBody::PELVIS)) return pelvis->linear_velocity();
  return velocity();
}
