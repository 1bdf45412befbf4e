/*
 * Keeps health and the respawn wait on clocks that step() advances: take() restarts the quiet one,
 * die() loads the wait, and step() only reports its end, leaving revive() to the caller.
 */
#include "game/player/player_vitals.h"

#include <algorithm>

void PlayerVitals::take(float damage) {
  _health = std::max(_health - damage, 0.0f);
  _hurt_t = 0.0f;
}

void PlayerVitals::die() {
  _dead = true;
  _respawn_t = RESPAWN_T;
}

void PlayerVitals::revive() {
  _dead = false;
  _health = MAX_HEALTH;
}

void PlayerVitals::take_over() {
  _no_respawn = true;
  _dead = false;
}

bool PlayerVitals::step(float delta, bool may_heal) {
  _hurt_t += delta;
  if (_dead) {
    // With `no_respawn` the wait runs on and the player stays dead.
    _respawn_t -= delta;
    // Stays true on later ticks until the player is no longer dead.
    return _respawn_t <= TIME_EPS && !_no_respawn;
  }
  if (may_heal && _hurt_t > REGEN_DELAY + TIME_EPS && _health < MAX_HEALTH)
    _health = std::min(MAX_HEALTH, _health + REGEN_RATE * delta);
  return false;
}
