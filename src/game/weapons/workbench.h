#pragma once
#include "game/shell/screen_panel.h"

class InputEvent;

/// Stand-in for the gun workbench ("V"): a titled screen opened on a gun.
class Workbench : public ScreenPanel {
 public:
  /// `in_menu` marks the main menu's own instance (no HUD or pointer changes).
  explicit Workbench(Main* main, bool in_menu = false);

  /// Opens on a gun (-1: the player's current one); nothing when already open.
  void open_on(int gun_index = -1, bool over_arsenal = false);
  void open() override { open_on(); }
  /// Closes without applying the edited builds; nothing when closed.
  void cancel() { close(); }
  /// The gun whose tab is shown.
  int gun_index = 0;

  /// Reads the saved gun builds once per run.
  static void load_saved() {}

  /// The main menu's instance closes on the cancel action itself (in play the pause menu
  /// decides what closes first).
  void input(InputEvent& event) override;
};
