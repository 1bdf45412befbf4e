// Picking up a world gun with the body's reaching left hand.
#include <algorithm>
#include <cctype>
#include <string>

#include "game/core/game.h"
#include "game/player/player.h"
#include "game/player/player_body.h"
#include "game/weapons/weapon_pickup.h"

void Player::_take_pickup(WeaponPickup* g) {
  // 1. The gun may have vanished or been taken by another hand since the signal.
  PlayerBody* b = body();
  if (!b || dead() || b->is_dead() || !g || g->is_queued_for_deletion() || !g->is_free()) return;
  // 2. The old gun goes into the arena with the player's magazine and two magazines more.
  if (WeaponPickup* old = b->gun.get()) {
    old->ammo = std::max(0, ammo()[size_t(current())]);
    old->reserve = 2 * old->weapon().mag;
  }
  b->_drop_gun();
  // 3. The picked gun's build becomes the player's build of that gun.
  _arm_katana(false);
  _loadout.hold_melee(false);
  _loadout.stop_reload();
  _embodiment.set_bare(false);
  _loadout.select(g->kind);
  _loadout.set_build(current(), g->build);
  const int mag = g->weapon().mag;
  _loadout.load(current(), g->ammo > 0 ? std::min(g->ammo, mag) : mag);
  // 4.
  b->_take_gun(g, true);
  _sound("reload", -6.0f, 0.9f);
  std::string name = g->weapon().name;
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  Game::get().log_event(_who() + " picked up a " + name);
  // 5. Arming keeps the picked gun: it matches.
  _select(current());
}
