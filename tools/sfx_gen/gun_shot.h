#pragma once
#include <cstdint>

#include "sound.h"

/// Gunshots heard from behind the gun in a concrete hall: the muzzle's crack, the powder's
/// bark with its falling low thump, and the tail the room gives back.
class GunShot {
 public:
  /// A pistol: a sharp crack, a short bark and a short tail of a small room (0.9 s).
  static Sound pistol(int take);
  /// A rifle: a heavier shot, its supersonic snap, a deeper thump and a longer tail (1.6 s).
  static Sound rifle(int take);

 private:
  struct Recipe {
    double length_s;
    double crack_gain, crack_decay_s, crack_hp_hz;
    double n_wave_gain, n_wave_s;  // the bullet's supersonic boom, a ramp from + to -
    double blast_gain, blast_decay_s, blast_lp_hz, blast_tail;
    double body_gain, body_from_hz, body_to_hz, body_decay_s;
    double rumble_gain, rumble_decay_s;
    double mech_gain, mech_at_s;  // the slide or bolt cycling just after the shot
    double drive;
    double rt60_s, damp_hz, room_size, predelay_s, room_mix;
  };
  static Sound render(const Recipe& r, uint64_t seed);
};
