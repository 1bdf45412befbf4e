/*
 * Ends the fire skip at the first call with fire released.
 */
#include "game/player/player_controls.h"

bool PlayerControls::skips_fire(bool fire_held) {
  if (_skip_fire && !fire_held) _skip_fire = false;
  return _skip_fire;
}
