#pragma once
#include "sound.h"

/// The katana cutting the air: a swish that rises and falls with the blade's speed, with a
/// faint whistle of the edge at the fastest point.
class BladeSwish {
 public:
  /// One swing (0.5 s); takes differ in speed, timing and the whistle's pitch.
  static Sound swing(int take);
};
