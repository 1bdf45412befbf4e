#pragma once

/// What a full-screen tool screen needs of the play session it opens over: hiding the HUD and
/// freeing the pointer while it is open. The session root implements it; a screen without a
/// session (one of the main menu) has none.
class ScreenHost {
 public:
  virtual ~ScreenHost() = default;
  /// Shows or hides the play HUD.
  virtual void show_hud(bool shown) = 0;
  /// Hands the pointer back to play (captured) or frees it for a screen.
  virtual void capture_pointer(bool captured) = 0;
};
