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
};
