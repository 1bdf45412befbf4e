#pragma once
#include "game/ai/ragdoll_gun.h"

/// Stand-in for the mind's fighting, fleeing and wandering: it holds the idle timer.
class RagdollTactics : public RagdollGun {
 public:
  float _idle_t = 0.0f;  ///< s to the next idle action
};
