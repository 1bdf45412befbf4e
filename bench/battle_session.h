#pragma once
// The battle benchmarks' session: the game's views installed in a 1600 x 900 window and the
// main view opened in battle mode, whose battle is returned, still in its setup.
#include "game/core/game.h"
#include "game/core/sfx.h"
#include "game/modes/battle.h"
#include "game/shell/game_views.h"
#include "game/shell/main.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui_root.h"

namespace battle_session {

inline Battle* open(Scene& scene) {
  Battle::init();
  Game::install(scene);
  Sfx::install(scene);
  GameViews::register_all(scene);
  UiRoot::of(scene).set_window_size({1600, 900});
  Main::battle_mode = true;
  scene.change_view(ViewPaths::MAIN);
  scene.step();
  return dynamic_cast<Main*>(scene.current_view())->battle;
}

}  // namespace battle_session
