// The weapon and health steps as they stand for now: the gun counts its rounds and kicks the
// view, reloads refill the magazine, and a dead player comes back after the wait.
#include <algorithm>

#include "game/player/player.h"
#include "game/player/player_arms.h"
#include "game/weapons/guns.h"
#include "game/weapons/melee.h"

void Player::_health_step(float delta) {
  _hurt_t += delta;
  if (!dead || no_respawn) return;
  _respawn_t = std::max(0.0f, _respawn_t - delta);
  if (_respawn_t <= 0.0f) respawn();
}

void Player::_weapon_step(float delta) {
  cooldown = std::max(0.0f, cooldown - delta);
  if (reloading > 0.0f) {
    reloading = std::max(0.0f, reloading - delta);
    if (reloading <= 0.0f && Guns::is_valid(current)) {
      ammo[size_t(current)] = _mag();
      hud_changed.emit();
    }
  }
  // The click that captured the pointer never fires, nor does holding it on. A click shorter
  // than a tick is still latched as a tap in the tick that sees it let go, so that tick holds
  // fire back too.
  const bool fire_held = _held("fire");
  if (_skip_fire) {
    if (!fire_held) _skip_fire = false;
    return;
  }
  if (melee_on || !Guns::is_valid(current)) return;
  if (view && view->blocks_fire()) return;
  const WeaponRecord& w = weapon();
  const bool pulled = w.action == "auto" ? fire_held : _tapped("fire");
  if (!pulled || cooldown > 0.0f || reloading > 0.0f || ammo[size_t(current)] <= 0) return;
  --ammo[size_t(current)];
  cooldown = w.rate;
  kick_view(w);
  if (view) view->fired();
  fired.emit(w);
  hud_changed.emit();
}

void Player::_start_reload() {
  if (melee_on || !Guns::is_valid(current) || reloading > 0.0f) return;
  if (ammo[size_t(current)] >= _mag()) return;
  reloading = weapon().reload;
  hud_changed.emit();
}

void Player::_select_gun() {
  melee_on = false;
  if (melee && melee->model) melee->model->hide();
  if (view) view->shown();
  hud_changed.emit();
}

void Player::_select_katana() {
  melee_on = true;
  reloading = 0.0f;
  if (melee && melee->model) melee->model->show();
  if (view) view->shown();
  hud_changed.emit();
}

// ---- taking a weapon from the chooser ------------------------------------------------------

void Player::equip(int i) {
  if (!Guns::is_valid(i)) return;
  reloading = 0.0f;
  current = i;
  _select_gun();
  ammo[size_t(current)] = _mag();
  hud_changed.emit();
}

void Player::equip_melee(int i) {
  if (i < 0 || i >= int(Melee::WEAPONS.size())) return;
  reloading = 0.0f;
  if (melee) melee->index = i;
  _select_katana();
}
