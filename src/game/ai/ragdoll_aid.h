#pragma once
#include "game/ai/ragdoll_tactics.h"

/// Stand-in for the mind's layer of first aid and dragging the wounded: ending an aid does
/// nothing yet.
class RagdollAid : public RagdollTactics {
 public:
  /// Ends any first aid under way; nothing yet.
  virtual void _end_aid() {}
};
