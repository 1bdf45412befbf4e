#pragma once
#include "platform/scene/node.h"

/// The room sound of positional effects: direct, bent and blocked routes to the listener and
/// mirror-image echoes. For now it only carries whether the arena is outdoors.
class HallAcoustics : public Node {
 public:
  HallAcoustics() : Node("HallAcoustics") {}

  /// Outdoors there are no echoes and sound may bend over obstacles.
  bool outdoors = false;
};
