// What a LAN host sets on the players it seats: the peer a player stands for, its input
// record, its name and shirt, its slots, builds, throwables and spawn point; and what a LAN
// client's view takes from its host.
#include <algorithm>

#include "game/player/player.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/weapons/guns.h"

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

// The fresh builds are empty, so builds set earlier no longer show and the HUD has to redraw.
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

// The eye is kept apart from the position because the camera code puts the head right at it while
// the net view is on.
void Player::set_net_pose(const glm::vec3& pos, const glm::vec3& eye) {
  set_global_position(pos);
  _remote.set_eye(eye);
}

void Player::set_net_view(bool on) {
  _remote.set_view(on);
}

void Player::apply_net_state(const NetState& s) {
  // The index goes straight into the per-gun arrays below, so a record with a bad one is dropped
  // whole.
  if (!Guns::is_valid(s.current)) return;
  const size_t gun = size_t(s.current);
  // Compared before anything is written, since afterwards both sides would agree. Cycle, shake and
  // respawn time are left out: a change in those alone emits no signal.
  const bool changed = health() != s.health || dead() != s.dead || current() != s.current ||
                       melee_on() != s.melee_on || ammo()[gun] != s.ammo || reloading() != s.reloading ||
                       grenades() != s.grenades || c4s() != s.c4s || (s.build && used_builds()[gun] != *s.build);
  _vitals.mirror(s.health, s.dead, s.respawn_t);
  // Selecting zeroes the reload and cycle clocks, so it must come before they are mirrored, or the
  // host's values would be lost. It runs only on a real switch, which also drops the aim.
  if (current() != s.current || melee_on() != s.melee_on) {
    _loadout.select(s.current);
    _loadout.hold_melee(s.melee_on);
    _look.drop_aim();
  }
  if (s.build) _loadout.set_build(s.current, *s.build);
  // Only the magazine of the gun in hand is updated; the other guns keep their last known rounds.
  _loadout.load(s.current, s.ammo);
  _loadout.mirror_clocks(s.reloading, s.cycle);
  _loadout.set_throwables(s.grenades, s.c4s);
  _look.add_shake(s.shake);
  if (changed) hud_changed.emit();
}

void Player::set_net_body(ActiveRagdoll* shown, std::vector<Handle<PhysicsBody>> rids) {
  _remote.set_puppet(shown, std::move(rids));
}
