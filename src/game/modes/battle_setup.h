#pragma once
#include <array>
#include <string>

#include "game/modes/setup_panel.h"

class Button;
class Label;
class MapRow;

/// The "ZEMRO VS ZEMRO" panel of the main menu: the battle's map and its mode, POINT (take and
/// hold one point) or DEATHMATCH (kills score), kept in "battle.cfg" and written at every change.
class BattleSetup : public SetupPanel {
 public:
  static constexpr const char* FILE = "battle.cfg";
  static constexpr const char* SECTION = "battle";
  /// Kills of the other side that win a deathmatch.
  static constexpr int DM_SCORE = 50;
  /// Dead fighters left lying in a deathmatch before the oldest are cleared away.
  static constexpr int MAX_CORPSES = 6;
  static constexpr const char* POINT_SUBTITLE = "T W O   T E A M S ,   O N E   P O I N T";
  static constexpr const char* DM_SUBTITLE = "T W O   T E A M S ,   F I R S T   T O   %d";
  static constexpr const char* POINT_NOTE =
      "PLACE THE ZEMROS OF BOTH TEAMS AND THE POINT (MOVE POINT; A MAP'S BATTLE POINT MARKER: WHERE\n"
      "IT STARTS). IN THE BATTLE, C ON THE ZEMRO YOU FOLLOW TAKES HIM OVER - C AGAIN LETS HIM GO.";
  static constexpr const char* DM_NOTE =
      "PLACE THE ZEMROS OF BOTH TEAMS: WHERE THEY STAND IS WHERE THEIR SIDE COMES BACK. EVERY ONE OF THE\n"
      "OTHER SIDE KILLED IS A POINT; %d WINS. NO MORE THAN %d DEAD LIE ABOUT. C ON A ZEMRO TAKES HIM OVER.";
  static constexpr std::array<const char*, 2> MODE_TEXTS{"POINT", "DEATHMATCH"};

  /// Reads the saved choices first.
  BattleSetup();

  // The choices, kept for the whole run.
  /// Map id of the battle; "" is the default hall.
  inline static std::string map_id;
  inline static bool deathmatch = false;

  /// Reads the file once per run; later calls do nothing. A missing file leaves POINT on the
  /// hall; a "deathmatch" that is not a truth value reads as POINT.
  static void load_saved();
  /// Writes both choices; "" on success.
  static std::string save();
  /// Back to the start of a run (tests).
  static void init();

  const std::string& subtitle_text() const;
  const std::string& note_text() const;
  Button* mode_chip(bool dm) const { return _modes[dm ? 1 : 0]; }
  MapRow* map_chooser() const { return _map; }

 protected:
  std::string _save() override { return save(); }

 private:
  void _pick_mode(bool dm);
  void _show_mode();

  MapRow* _map = nullptr;
  std::array<Button*, 2> _modes{};
  Label* _note = nullptr;
  inline static bool _loaded = false;
};
