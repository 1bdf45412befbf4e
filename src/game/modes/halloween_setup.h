#pragma once
#include "game/modes/setup_panel.h"

/// The "HALLOWEEN" panel of the main menu. For now "START" starts the night with its default
/// count of pumpkins; the count and play-as rows come with the night mode.
class HalloweenSetup : public SetupPanel {
 public:
  HalloweenSetup() : SetupPanel("HalloweenSetup", "HALLOWEEN", "N I G H T   A T   T H E   C E M E T E R Y") {}
};
