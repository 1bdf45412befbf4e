#pragma once
#include "game/core/screen_panel.h"

class InputEvent;

/// Stand-in for the arm-pose bench ("ARM POSES"): a titled screen that pauses the game and
/// restores the pause state it found; it closes on its button and on the cancel action.
class ArmsBench : public ScreenPanel {
 public:
  ArmsBench();

  /// Opens on a gun (-1: keep the last one); nothing when open.
  void open_on(int gun_index);
  void open() override { open_on(-1); }
  int gun_index = 0;

  void input(InputEvent& event) override;
};
