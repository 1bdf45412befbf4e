#pragma once
#include "game/ai/ragdoll_tactics.h"

/// Stand-in for the mind's layer of first aid and dragging the wounded: it adds only the end of
/// an aid, which whoever removes a casualty calls on the ragdoll tending it.
class RagdollAid : public RagdollTactics {
 public:
  /// Stops tending the casualty (`_aid`).
  virtual void _end_aid() {
    _aid = {};
    _aid_phase.clear();
  }
  /// One think step of an aid under way; nothing yet.
  virtual void _update_aid(float delta) { (void)delta; }
  /// On a scan, whether to go and help a hurt or dead friend; nothing yet.
  virtual void _consider_aid() {}

  float _aid_cooldown = 0.0f;  ///< s before aid may be considered again
};
