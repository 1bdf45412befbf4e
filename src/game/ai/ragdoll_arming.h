#pragma once
#include <optional>

#include "game/ai/ragdoll_aid.h"

/// Stand-in for the mind's layer that picks up guns from the floor: it adds nothing.
class RagdollArming : public RagdollAid {
 public:
  /// One think step of the walk to a gun; nothing yet.
  virtual void _update_arm(float delta) { (void)delta; }
  /// On a scan, whether to go for a free gun within `reach` m (none: the arming's own reach);
  /// nothing yet.
  virtual void _consider_arming(std::optional<float> reach = std::nullopt) { (void)reach; }
};
