/*
 * Holds the weapon state as clocks in seconds and plain counts: some calls set them, others run
 * them down by the tick's delta. A shot sets the cooldown and, for pump and bolt guns, the cycle;
 * the cooldown and reload then run together, the cycle apart from them. Firing takes its round
 * unchecked, so the caller makes sure beforehand that one is loaded.
 */
#include "game/player/player_loadout.h"

#include <algorithm>

#include "game/core/weapon_record.h"
#include "game/health/ragdoll_physiology.h"
#include "game/player/player_vitals.h"

namespace {

// The clock after `delta` s, 0 once it has run out.
float run_down(float clock, float delta) {
  // A remainder within the tolerance counts as zero, so rounding can't stretch a clock by one more
  // tick.
  const float left = clock - delta;
  return left <= PlayerVitals::TIME_EPS ? 0.0f : left;
}

}  // namespace

void PlayerLoadout::select(int index) {
  _reloading = 0.0f;
  _cycle = 0.0f;
  _current = std::clamp(index, 0, GUN_COUNT - 1);
}

void PlayerLoadout::use_own_builds() {
  _own_builds.fill(GunBuild{});
  _builds = &_own_builds;
}

void PlayerLoadout::set_throwables(int frags, int charges) {
  _grenades = frags;
  _c4s = charges;
}

void PlayerLoadout::fire(const WeaponRecord& w) {
  _cooldown = w.rate;
  --_ammo[size_t(_current)];
  if (w.action == WeaponRecord::Action::PUMP || w.action == WeaponRecord::Action::BOLT) _cycle = 1.0f;
}

PlayerLoadout::Reloaded PlayerLoadout::run_gun(float delta, const WeaponRecord& w) {
  _cooldown = run_down(_cooldown, delta);
  if (!(_reloading > 0.0f)) return Reloaded::NOT_YET;
  _reloading = run_down(_reloading, delta);
  if (!(_reloading <= 0.0f)) return Reloaded::NOT_YET;
  int& rounds = _ammo[size_t(_current)];
  if (w.action == WeaponRecord::Action::PUMP) {
    rounds = std::min(rounds + 1, w.mag);
    // A tube with room restarts the clock: at 4 of 6, this shell makes 5 and another reload time
    // begins.
    _reloading = rounds < w.mag ? w.reload : 0.0f;
    return Reloaded::SHELL;
  }
  rounds = w.mag;
  _reloading = 0.0f;
  return Reloaded::MAGAZINE;
}

bool PlayerLoadout::run_cycle(float delta, const WeaponRecord& w) {
  if (!(_cycle > 0.0f)) return false;
  const float before = _cycle;
  // A rate of 0.95 s gives a cycle of 0.8 s, so a tick of 0.08 s takes off 0.1.
  _cycle = std::max(0.0f, _cycle - delta / std::max(w.rate - CYCLE_LESS, CYCLE_MIN));
  return before >= CYCLE_SOUND && _cycle < CYCLE_SOUND;
}

void PlayerLoadout::run_melee(float delta) {
  _cooldown = std::max(0.0f, _cooldown - delta);
}

void PlayerLoadout::mark_hit(RagdollPhysiology* target) {
  _last_target = target;
  _last_target_t = 0.0f;
}

bool PlayerLoadout::start_kick() {
  if (_kick_cd > 0.0f) return false;
  _kick_cd = KICK_CD;
  return true;
}

bool PlayerLoadout::_use_throwable(int& count) {
  // Only zero refuses; -1 passes as unlimited.
  if (_grenade_cd > 0.0f || count == 0) return false;
  _grenade_cd = THROW_CD;
  // -1 (unlimited) stays.
  if (count > 0) --count;
  return true;
}

void PlayerLoadout::tick(float delta) {
  _kick_cd = std::max(0.0f, _kick_cd - delta);
  _grenade_cd = std::max(0.0f, _grenade_cd - delta);
  _last_target_t += delta;
}
