#pragma once
#include "game/shell/screen_panel.h"

class InputEvent;

/// Stand-in for the weapon chooser ("Tab"): a titled screen that closes again on the same action.
class Arsenal : public ScreenPanel {
 public:
  explicit Arsenal(Main* main);

  void input(InputEvent& event) override;
};
