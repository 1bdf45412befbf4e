#pragma once
#include "game/shell/screen_panel.h"

class InputEvent;

/// The weapon chooser ("Tab"): for now a titled screen that closes again on the same action.
class Arsenal : public ScreenPanel {
 public:
  explicit Arsenal(Main* main);

  void input(InputEvent& event) override;
};
