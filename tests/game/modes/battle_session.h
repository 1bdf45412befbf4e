#pragma once
// A play session running the battle, headless, with the event log kept; and a fighter record
// written out in full, for fixtures that place exactly the fighters they need.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/core/gun.h"
#include "game/core/sfx.h"
#include "game/modes/battle.h"
#include "game/modes/battle_setup.h"
#include "game/modes/kit_panel.h"
#include "game/modes/level.h"
#include "game/shell/game_views.h"
#include "game/shell/main.h"
#include "platform/input/input_event.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui_root.h"

struct BattleSession {
  Scene scene;
  std::vector<std::string> log;

  explicit BattleSession(bool deathmatch = false) {
    Battle::init();
    BattleSetup::deathmatch = deathmatch;
    Game::install(scene);
    Sfx::install(scene);
    GameViews::register_all(scene);
    Game::get().logged.connect(&scene, [this](const std::string& line) { log.push_back(line); });
    UiRoot::of(scene).set_window_size({1600, 900});
    scene.interface_input = [this](InputEvent& e) { UiRoot::of(scene).handle_event(e); };
    Main::battle_mode = true;
    scene.change_view(ViewPaths::MAIN);
    scene.step();
  }
  ~BattleSession() {
    Main::battle_mode = false;
    BattleSetup::deathmatch = false;
    Battle::init();
  }
  Battle& battle() const { return *dynamic_cast<Main*>(scene.current_view())->battle; }
  void restart() {
    dynamic_cast<Main*>(scene.current_view())->restart();
    scene.step();
    scene.step();
  }
  bool logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
  /// Lines logged since line `from` that contain `part`.
  int count_since(size_t from, const std::string& part) const {
    int n = 0;
    for (size_t i = from; i < log.size(); ++i) n += log[i].find(part) != std::string::npos;
    return n;
  }
};

/// A whole fighter record: a gun fighter by default, a katana fighter with `melee` 0.
inline FighterSpec fighter_spec(int team, const glm::vec3& at, const std::string& personality = "AGGRESSIVE",
                                int weapon = Gun::RIFLE, int melee = -1) {
  FighterSpec s = KitPanel().live();
  s.erase("random_personality");
  s["pos"] = {at.x, at.y + Battle::PLACE_UP, at.z};
  s["yaw"] = Battle::heading(Level::BATTLE_POINT - at);
  s["team"] = team;
  s["personality"] = personality;
  s["weapon"] = weapon;
  s["melee"] = melee;
  return s;
}
