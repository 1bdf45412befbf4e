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

constexpr float PUMP_STOP_CD = 0.2f;  // s after a pull that stops the shell loading
constexpr float DRY_CD = 0.25f;       // s after the click of an empty magazine
constexpr float CYCLE_MIN = 0.2f;     // s, the shortest cycle
constexpr float CYCLE_LESS = 0.15f;   // s the cycle is shorter than the rate
constexpr float CYCLE_SOUND = 0.75f;  // the cycle value that sounds the action
// The clock after `delta` s, 0 once it has run out.
float run_down(float clock, float delta) {
  const float left = clock - delta;
  return left <= Player::TIME_EPS ? 0.0f : left;
}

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
  return Guns::weapon(index, (*_builds)[size_t(index)]);
}

GunBuild Player::weapon_build(int index) const {
  if (refuse_index("weapon_build", index)) return {};
  return (*_builds)[size_t(index)];
}

void Player::set_build(int index, const GunBuild& build) {
  if (refuse_index("set_build", index)) return;
  (*_builds)[size_t(index)] = build;
  ammo[size_t(index)] = Guns::weapon(index, build).mag;  // a new build comes full
  if (view) view->rebuild(index);
  if (index == current) {
    reloading = 0.0f;
    cycle = 0.0f;
    _arm_body();
  }
  hud_changed.emit();
}

void Player::take_gun(int kind, const GunBuild& build, int bullets) {
  if (refuse_index("take_gun", kind)) return;
  melee_on = false;
  reloading = 0.0f;
  current = kind;
  (*_builds)[size_t(kind)] = build;
  if (view) view->rebuild(kind);
  const int mag = Guns::weapon(kind, build).mag;
  ammo[size_t(kind)] = bullets > 0 ? std::min(bullets, mag) : mag;
  _sound("reload", -6.0f, 0.9f);
  _select(kind);
}

void Player::_select(int index) {
  reloading = 0.0f;
  cycle = 0.0f;
  current = std::clamp(index, 0, GUN_COUNT - 1);
  if (melee) {
    if (SpatialNode* m = melee->model.get()) m->set_visible(melee_on);
    melee->reset();
  }
  if (view) view->shown();
  _arm_body();
  hud_changed.emit();
}

void Player::equip(int index) {
  if (refuse_index("equip", index)) return;
  reloading = 0.0f;
  melee_on = false;
  _select(index);
  ammo[size_t(current)] = weapon().mag;
  hud_changed.emit();
}

void Player::equip_melee(int index) {
  if (index < 0 || index >= int(Melee::WEAPONS.size())) {
    std::fprintf(stderr, "Player: equip_melee refused for melee index %d\n", index);
    return;
  }
  reloading = 0.0f;
  melee_on = true;
  // The model is made on first use and again only for another melee weapon.
  if (melee && (melee->index != index || !melee->model)) {
    melee->index = index;
    if (SpatialNode* old = melee->model.get()) old->free_later();
    melee->model = {};
    if (holder) {
      SpatialNode* m = holder->add_child(Melee::build_model(index, view != nullptr));
      melee->model = Handle<SpatialNode>(m);
      melee->_show_blood();
    }
  }
  _select(current);
}

void Player::take_slot(bool blade) {
  if (!blade_slot || dead || blade == melee_on) return;
  if (blade) {
    equip_melee(0);
  } else {
    reloading = 0.0f;
    melee_on = false;
    _select(current);
  }
  _sound("reload", -10.0f, 1.4f);
}

// ---- the weapon step ------------------------------------------------------------------------

void Player::_weapon_step(float delta) {
  // 1.
  if (melee_on) {
    _katana_step(delta);
    return;
  }
  // 2.
  cooldown = run_down(cooldown, delta);
  const WeaponRecord& w = weapon();
  int& rounds = ammo[size_t(current)];
  const bool pump = w.action == WeaponRecord::Action::PUMP;
  // 3. A pump gun takes one shell per "reload" seconds and goes on while the tube has room.
  if (reloading > 0.0f) {
    reloading = run_down(reloading, delta);
    if (reloading <= 0.0f) {
      if (pump) {
        rounds = std::min(rounds + 1, w.mag);
        _sound("reload", -8.0f, 1.5f);
        reloading = rounds < w.mag ? w.reload : 0.0f;
      } else {
        rounds = w.mag;
        reloading = 0.0f;
        _sound("reload", -6.0f, 0.8f);
      }
      hud_changed.emit();
    }
  }
  // 4. The cycle only animates and sounds; the next shot waits for the cooldown.
  if (cycle > 0.0f) {
    const float before = cycle;
    cycle = std::max(0.0f, cycle - delta / std::max(w.rate - CYCLE_LESS, CYCLE_MIN));
    if (before >= CYCLE_SOUND && cycle < CYCLE_SOUND) _sound("reload", -6.0f, pump ? 0.7f : 1.1f);
  }
  // 5.
  const bool fire_held = _held("fire");
  bool pulled = w.action == WeaponRecord::Action::AUTO ? fire_held : _tapped("fire");
  // 6. The click that captured the pointer never fires, nor does holding it on. A click
  // shorter than a tick is still latched as a tap in the tick that sees it let go, so that
  // tick holds fire back too.
  if (_skip_fire) {
    if (!fire_held) _skip_fire = false;
    pulled = false;
  }
  // 7. A body lying down fires only sitting up or with its lying aim on.
  if (const PlayerBody* b = body.get())
    if (b->state() == RagdollBody::State::DOWN && !b->sitting_to_fire() && !b->lying_aimed()) pulled = false;
  // 8.
  if (view && view->blocks_fire()) pulled = false;
  // 9.
  if (!pulled || !is_mouse_captured()) return;
  if (view && view->grabbed) {
    view->throw_grabbed();
  } else if (pump && reloading > 0.0f && rounds >= 1) {
    reloading = 0.0f;
    cooldown = PUMP_STOP_CD;
  } else if (cooldown <= 0.0f && reloading <= 0.0f) {
    if (rounds > 0) {
      _fire(w);
    } else {
      _sound("hit", -10.0f, 0.6f);
      cooldown = DRY_CD;
      _start_reload();
    }
  }
}

void Player::_start_reload() {
  if (melee_on || reloading > 0.0f || ammo[size_t(current)] >= _mag()) return;
  reloading = weapon().reload;
  _sound("reload", -6.0f, 1.2f);
  hud_changed.emit();
}
