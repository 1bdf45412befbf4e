#pragma once
#include "platform/scene/node.h"

/// The AI debug overlay, hidden at first. While shown it will draw each ragdoll's goal, path
/// and state and a ring per danger zone; for now it only keeps its switch.
class AiDebug : public Node {
 public:
  AiDebug() : Node("AiDebug") {}

  /// Flips the overlay; hiding it clears what it drew.
  void toggle() { visible_ = !visible_; }
  bool visible() const { return visible_; }

 private:
  bool visible_ = false;
};
