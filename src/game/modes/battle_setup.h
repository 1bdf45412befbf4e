#pragma once
#include <string>

#include "game/modes/setup_panel.h"

/// The "ZEMRO VS ZEMRO" panel of the main menu. For now "START" starts the battle as it is
/// configured by default; the teams, goal and tuning rows come with the battle.
class BattleSetup : public SetupPanel {
 public:
  BattleSetup() : SetupPanel("BattleSetup", "ZEMRO VS ZEMRO", "S E T U P") {}

  /// Map id of the battle; "" is the default hall.
  inline static std::string map_id;
};
