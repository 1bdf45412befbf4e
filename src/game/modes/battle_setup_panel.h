#pragma once
#include <array>
#include <functional>
#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include "platform/ui/panel_container.h"

class AdvancedPanel;
class Button;
class KitPanel;
class Label;

/// The battle's setup panel along the left edge: the team to place for, MOVE POINT (a point
/// battle only), a fresh kit panel, the tuning from the last placement, the count line and the
/// START BATTLE, REPEAT LAST and CLEAR ALL buttons. The battle wires the buttons and refreshes
/// the panel after every change.
class BattleSetupPanel : public PanelContainer {
 public:
  /// px: the panel's width; the touch controls read it too.
  static constexpr float SETUP_W = 540;
  static constexpr float MARGIN = 18;
  static constexpr float BUTTON_SIZE = 18;
  static constexpr glm::vec2 BUTTON_MIN{150, 42};
  static constexpr float COUNT_SIZE = 18;
  static constexpr glm::vec4 PANEL_COLOR{0.03f, 0.03f, 0.04f, 0.86f};
  /// A team's interface colour: its team colour lightened by this much.
  static constexpr float UI_LIGHTEN = 0.3f;
  static constexpr const char* TITLE = "ZEMRO VS ZEMRO";
  static constexpr const char* SUBTITLE = "S E T U P";
  static constexpr const char* DM_SUBTITLE = "S E T U P   -   D E A T H M A T C H";
  static constexpr const char* MOVE_POINT = "MOVE POINT";
  static constexpr const char* CLICK_FLOOR = "CLICK FLOOR...";
  static constexpr const char* COUNT = "RED  %d        BLUE  %d";
  static constexpr const char* START = "START BATTLE";
  static constexpr const char* REPEAT = "REPEAT LAST";
  static constexpr const char* CLEAR = "CLEAR ALL";

  /// What the panel's controls do.
  struct Actions {
    std::function<void(int)> pick_team;
    std::function<void()> toggle_point, start, repeat, clear;
  };

  /// A team's interface colour (team 0 or 1).
  static glm::vec4 ui_color(int team);

  /// `adv`: the tuning values to start from.
  BattleSetupPanel(bool deathmatch, const nlohmann::json& adv, Actions actions);

  /// Shows the counts, the selected team, START BATTLE enabled only with both teams, REPEAT
  /// LAST only with a last setup, and MOVE POINT lit with its prompt while the point moves.
  void refresh(int red, int blue, int team, bool has_last, bool placing_point);

  KitPanel* kit() const { return _kit; }
  AdvancedPanel* advanced() const { return _advanced; }
  Button* team_chip(int team) const { return _teams[size_t(team)]; }
  Button* move_point() const { return _move_point; }
  Button* start_button() const { return _start; }
  Button* repeat_button() const { return _repeat; }
  Button* clear_button() const { return _clear; }
  Label* count_line() const { return _count; }

 private:
  std::array<Button*, 2> _teams{};
  Button* _move_point = nullptr;
  KitPanel* _kit = nullptr;
  AdvancedPanel* _advanced = nullptr;
  Label* _count = nullptr;
  Button* _start = nullptr;
  Button* _repeat = nullptr;
  Button* _clear = nullptr;
};
