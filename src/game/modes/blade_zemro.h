#pragma once
#include "game/ragdoll/active_ragdoll.h"

/// Stand-in for the katana fighter: a ragdoll that remembers the yaw it was spawned looking along.
class BladeZemro : public ActiveRagdoll {
 public:
  BladeZemro() { set_name("BladeZemro"); }

  /// Where it looks (rad), set by the root to the spawn yaw.
  float view_yaw = 0.0f;
};
