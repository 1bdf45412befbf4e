#pragma once

class Scene;

/// The one service for blood and impact marks. For now only the clearing that views and
/// session commands need; the sprays, pools and decals come with the physiology.
class Blood {
 public:
  static Blood& get();

  /// Removes every blood and impact mark; with `keep_living` the wound marks of living bodies
  /// stay.
  void clear(bool keep_living = true);

  /// Times `clear` ran, and with what, so the callers' behaviour can be checked.
  int clears = 0;
  bool last_keep_living = true;
};
