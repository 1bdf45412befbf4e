#pragma once
#include "probe_output.h"

class Player;

/// The "ARMS" embodiment in the probe's player sample.
class ProbeArms {
 public:
  /// Adds "arms" {wall, wall_want, wall_up, kick, crouch, bob_t, grabbed, holder: {pos, rot}
  /// (camera space, rot in radians), visible} to a player sample; nothing without the arms.
  static void add_sample(const Player& p, ProbeOutput::Record& r);
};
