#pragma once
#include "sound.h"

/// The menus' feedback when a widget gains focus: a soft, short, rounded tick.
class InterfaceTick {
 public:
  /// 70 ms: a gentle tone of 1.65 kHz with its octave, dying in about 10 ms, over a faint click.
  static Sound hover();
};
