#pragma once
#include <string>

#include "game/modes/setup_panel.h"

/// Stand-in for the "ZEMRO VS ZEMRO" panel of the main menu: "START" starts the battle as it is
/// configured by default.
class BattleSetup : public SetupPanel {
 public:
  BattleSetup() : SetupPanel("BattleSetup", "ZEMRO VS ZEMRO", "S E T U P") {}

  /// Map id of the battle; "" is the default hall.
  inline static std::string map_id;
};
