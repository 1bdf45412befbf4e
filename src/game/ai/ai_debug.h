#pragma once
#include "platform/scene/node.h"

/// Stand-in for the AI debug overlay: it keeps the overlay's on/off switch, off at first, and
/// draws nothing.
class AiDebug : public Node {
 public:
  AiDebug() : Node("AiDebug") {}

  /// Flips the overlay; hiding it clears what it drew.
  void toggle() { visible_ = !visible_; }
  bool visible() const { return visible_; }

 private:
  bool visible_ = false;
};
