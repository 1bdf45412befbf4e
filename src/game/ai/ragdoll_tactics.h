#pragma once
#include <optional>

#include "game/ai/ragdoll_gun.h"

/// Stand-in for the mind's fighting, fleeing and wandering: it holds the idle timer, and seeking
/// cover does nothing yet.
class RagdollTactics : public RagdollGun {
 public:
  /// Hides from the threat (`threat`, else the known one); nothing yet.
  virtual void _seek_cover(std::optional<glm::vec3> threat = std::nullopt) { (void)threat; }

  float _idle_t = 0.0f;  ///< s to the next idle action
};
