#pragma once
#include "game/ai/ragdoll_tactics.h"

/// Stand-in for the mind's layer of first aid and dragging the wounded: ending an aid does
/// nothing yet.
class RagdollAid : public RagdollTactics {
 public:
  /// Ends any first aid under way; nothing yet.
  virtual void _end_aid() {}
  /// One think step of an aid under way; nothing yet.
  virtual void _update_aid(float delta) { (void)delta; }
  /// On a scan, whether to go and help a hurt or dead friend; nothing yet.
  virtual void _consider_aid() {}

  float _aid_cooldown = 0.0f;  ///< s before aid may be considered again
};
