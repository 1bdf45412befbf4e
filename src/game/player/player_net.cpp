// What a LAN host sets on the players it seats: the peer a player stands for, its input
// record, its name and shirt, its slots, builds, throwables and spawn point.
#include "game/player/player.h"

void Player::set_net_peer(int peer) {
  _remote.set_peer(peer);
}

void Player::set_net_in(const RemoteInput& in) {
  _remote.set_in(in);
}

void Player::set_identity(const std::string& name, const glm::vec4& shirt_color) {
  _remote.set_name(name);
  _embodiment.set_shirt(shirt_color);
}

void Player::set_blade_slot(bool on) {
  _loadout.set_blade_slot(on);
}

void Player::use_own_builds() {
  _loadout.use_own_builds();
  hud_changed.emit();
}

void Player::set_throwables(int frags, int charges) {
  _loadout.set_throwables(frags, charges);
  hud_changed.emit();
}

void Player::set_spawn_point(const glm::vec3& p) {
  _vitals.set_spawn_point(p);
}

bool Player::skips_fire(bool fire_held) {
  return _controls.skips_fire(fire_held);
}

void Player::set_net_pose(const glm::vec3& pos, const glm::vec3& eye) {
  set_global_position(pos);
  _remote.set_eye(eye);
}

void Player::set_net_view(bool on) {
  _remote.set_view(on);
}
