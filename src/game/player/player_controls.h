#pragma once

/// Whether the player's own play input counts: the controller's flag that it is live, the
/// click that captured the pointer (fire is ignored until "fire" is let go), and the block a
/// menu or the battle camera puts on it.
class PlayerControls {
 public:
  /// The controller's own flag that play input is live.
  bool captured() const { return _captured; }
  /// Fire is ignored until "fire" is let go.
  bool skipping_fire() const { return _skip_fire; }
  /// Play input is ignored (a menu or the battle camera has it).
  bool blocked() const { return _blocked; }

  void set_captured(bool on) { _captured = on; }
  /// The click that captured the pointer, or another that must not fire: fire waits for its
  /// release.
  void skip_fire() { _skip_fire = true; }
  /// Ends the skip once fire is no longer held; whether fire is still skipped.
  bool skips_fire(bool fire_held);
  void block(bool on) { _blocked = on; }

 private:
  friend class PlayerInspector;

  bool _captured = true;
  bool _skip_fire = false;
  bool _blocked = false;
};
