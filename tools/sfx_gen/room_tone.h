#pragma once
#include "sound.h"

/// The quiet sound of a large empty concrete hall: a low rumble of the building, the hiss of
/// air, the drone of a ventilation duct and a faint electrical hum. Loops seamlessly.
class RoomTone {
 public:
  /// 12 s, mono, about -42 dBFS RMS (it plays at 0 dB under everything else).
  static Sound hall();
};
