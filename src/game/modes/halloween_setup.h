#pragma once
#include "game/modes/setup_panel.h"

/// Stand-in for the "HALLOWEEN" panel of the main menu: "START" starts the night with its default
/// count of pumpkins.
class HalloweenSetup : public SetupPanel {
 public:
  HalloweenSetup() : SetupPanel("HalloweenSetup", "HALLOWEEN", "N I G H T   A T   T H E   C E M E T E R Y") {}
};
