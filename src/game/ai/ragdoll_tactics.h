#pragma once
#include "game/ai/ragdoll_gun.h"

/// Fighting, fleeing and wandering. For now only the idle timer.
class RagdollTactics : public RagdollGun {
 public:
  float _idle_t = 0.0f;  ///< s to the next idle action
};
