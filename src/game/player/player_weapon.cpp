// What the player holds and the weapon step of each physics tick: choosing a gun or the katana,
// the trigger, magazine and shell reloads, and the pump or bolt cycle after a shot.
#include <algorithm>
#include <cstdio>

#include "game/player/player.h"
#include "game/player/player_arms.h"
#include "game/player/player_body.h"
#include "game/weapons/guns.h"
#include "game/weapons/melee.h"
#include "platform/physics/rigid_body.h"

namespace {

// A gun index from the workbench, the chooser, the kit panel or a LAN peer that is not one of
// the catalogue's: refused, so nothing indexes past the six guns.
bool refuse_index(const char* what, int index) {
  if (Guns::is_valid(index)) return false;
  std::fprintf(stderr, "Player: %s refused for gun index %d\n", what, index);
  return true;
}

}  // namespace

// ---- choosing -------------------------------------------------------------------------------

const WeaponRecord& Player::weapon_at(int index) const {
  if (refuse_index("weapon_at", index)) index = 0;
  return Guns::weapon(index, _loadout.builds()[size_t(index)]);
}

GunBuild Player::weapon_build(int index) const {
  if (refuse_index("weapon_build", index)) return {};
  return _loadout.builds()[size_t(index)];
}

void Player::set_build(int index, const GunBuild& build) {
  if (refuse_index("set_build", index)) return;
  _loadout.set_build(index, build);
  _loadout.load(index, Guns::weapon(index, build).mag);  // a new build comes full
  if (view()) view()->rebuild(index);
  if (index == current()) {
    _loadout.stop_reload();
    _loadout.stop_cycle();
    _arm_body();
  }
  hud_changed.emit();
}

void Player::take_gun(int kind, const GunBuild& build, int bullets) {
  if (refuse_index("take_gun", kind)) return;
  _loadout.hold_melee(false);
  _loadout.select(kind);
  _loadout.set_build(kind, build);
  if (view()) view()->rebuild(kind);
  const int mag = Guns::weapon(kind, build).mag;
  _loadout.load(kind, bullets > 0 ? std::min(bullets, mag) : mag);
  _sound("reload", -6.0f, 0.9f);
  _select(kind);
}

void Player::_select(int index) {
  _loadout.select(index);
  if (_melee) {
    if (SpatialNode* m = _melee->model.get()) m->set_visible(melee_on());
    _melee->reset();
  }
  if (view()) view()->shown();
  _arm_body();
  hud_changed.emit();
}

void Player::equip(int index) {
  if (refuse_index("equip", index)) return;
  _loadout.stop_reload();
  _loadout.hold_melee(false);
  _select(index);
  _loadout.load(current(), weapon().mag);
  hud_changed.emit();
}

void Player::equip_melee(int index) {
  if (index < 0 || index >= int(Melee::WEAPONS.size())) {
    std::fprintf(stderr, "Player: equip_melee refused for melee index %d\n", index);
    return;
  }
  _loadout.stop_reload();
  _loadout.hold_melee(true);
  // The model is made on first use and again only for another melee weapon.
  if (_melee && (_melee->index != index || !_melee->model)) {
    _melee->index = index;
    if (SpatialNode* old = _melee->model.get()) old->free_later();
    _melee->model = {};
    if (_holder) {
      SpatialNode* m = _holder->add_child(Melee::build_model(index, view() != nullptr));
      _melee->model = Handle<SpatialNode>(m);
      _melee->_show_blood();
    }
  }
  _select(current());
}

void Player::take_slot(bool blade) {
  if (!blade_slot() || dead() || blade == melee_on()) return;
  if (blade) {
    equip_melee(0);
  } else {
    _loadout.stop_reload();
    _loadout.hold_melee(false);
    _select(current());
  }
  _sound("reload", -10.0f, 1.4f);
}

// ---- the weapon step ------------------------------------------------------------------------

void Player::_weapon_step(float delta) {
  // 1.
  if (melee_on()) {
    _katana_step(delta);
    return;
  }
  // 2., 3. A pump gun takes one shell per "reload" seconds and goes on while the tube has room.
  const WeaponRecord& w = weapon();
  const bool pump = w.action == WeaponRecord::Action::PUMP;
  const PlayerLoadout::Reloaded reloaded = _loadout.run_gun(delta, w);
  if (reloaded != PlayerLoadout::Reloaded::NOT_YET) {
    if (reloaded == PlayerLoadout::Reloaded::SHELL)
      _sound("reload", -8.0f, 1.5f);
    else
      _sound("reload", -6.0f, 0.8f);
    hud_changed.emit();
  }
  const int rounds = ammo()[size_t(current())];
  // 4. The cycle only animates and sounds; the next shot waits for the cooldown.
  if (_loadout.run_cycle(delta, w)) _sound("reload", -6.0f, pump ? 0.7f : 1.1f);
  // 5.
  const bool fire_held = _held("fire");
  bool pulled = w.action == WeaponRecord::Action::AUTO ? fire_held : _tapped("fire");
  // 6. The click that captured the pointer never fires, nor does holding it on. A click
  // shorter than a tick is still latched as a tap in the tick that sees it let go, so that
  // tick holds fire back too.
  if (_controls.skipping_fire()) {
    _controls.skips_fire(fire_held);
    pulled = false;
  }
  // 7. A body lying down fires only sitting up or with its lying aim on.
  if (const PlayerBody* b = body())
    if (b->state() == RagdollBody::State::DOWN && !b->sitting_to_fire() && !b->lying_aimed()) pulled = false;
  // 8.
  if (view() && view()->blocks_fire()) pulled = false;
  // 9.
  if (!pulled || !is_mouse_captured()) return;
  if (view() && view()->grabbed) {
    view()->throw_grabbed();
  } else if (pump && reloading() > 0.0f && rounds >= 1) {
    _loadout.stop_shells();
  } else if (cooldown() <= 0.0f && reloading() <= 0.0f) {
    if (rounds > 0) {
      _fire(w);
    } else {
      _sound("hit", -10.0f, 0.6f);
      _loadout.dry_fire();
      _start_reload();
    }
  }
}

void Player::_start_reload() {
  if (melee_on() || reloading() > 0.0f || ammo()[size_t(current())] >= _mag()) return;
  _loadout.start_reload(weapon().reload);
  _sound("reload", -6.0f, 1.2f);
  hud_changed.emit();
}
