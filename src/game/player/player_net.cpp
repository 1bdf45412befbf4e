// What a LAN host sets on the players it seats: the peer a player stands for, its input
// record, its name and shirt, its slots, builds, throwables and spawn point; and what a LAN
// client's view takes from its host.
#include <algorithm>

#include "game/player/player.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/weapons/guns.h"

void Player::set_net_peer(int peer) {
  net_peer = peer;
}

void Player::set_net_in(const RemoteInput& in) {
  net_in = in;
}

void Player::set_identity(const std::string& name, const glm::vec4& shirt_color) {
  net_name = name;
  shirt = shirt_color;
}

void Player::set_blade_slot(bool on) {
  blade_slot = on;
}

void Player::use_own_builds() {
  _own_builds.fill(GunBuild{});
  _builds = &_own_builds;
  hud_changed.emit();
}

void Player::set_throwables(int frags, int charges) {
  grenades = frags;
  c4s = charges;
  hud_changed.emit();
}

void Player::set_spawn_point(const glm::vec3& p) {
  spawn_point = p;
}

bool Player::skips_fire(bool fire_held) {
  if (_skip_fire && !fire_held) _skip_fire = false;
  return _skip_fire;
}

void Player::set_net_pose(const glm::vec3& pos, const glm::vec3& eye) {
  set_global_position(pos);
  net_eye = eye;
}

void Player::apply_net_state(const NetState& s) {
  if (!Guns::is_valid(s.current)) return;
  const bool changed = health != s.health || dead != s.dead || current != s.current ||
                       melee_on != s.melee_on || ammo[size_t(s.current)] != s.ammo ||
                       reloading != s.reloading || grenades != s.grenades || c4s != s.c4s ||
                       (s.build && (*_builds)[size_t(s.current)] != *s.build);
  health = s.health;
  dead = s.dead;
  _respawn_t = s.respawn_t;
  if (current != s.current || melee_on != s.melee_on) {
    current = s.current;
    melee_on = s.melee_on;
    ads = 0.0f;
  }
  if (s.build) (*_builds)[size_t(current)] = *s.build;
  ammo[size_t(current)] = s.ammo;
  reloading = s.reloading;
  cycle = s.cycle;
  grenades = s.grenades;
  c4s = s.c4s;
  shake = std::max(shake, s.shake);
  if (changed) hud_changed.emit();
}

void Player::set_net_body(ActiveRagdoll* shown, std::vector<Handle<PhysicsBody>> rids) {
  net_body = Handle<ActiveRagdoll>(shown);
  net_rids = std::move(rids);
}
