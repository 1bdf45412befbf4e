#include "game/shell/game_views.h"

#include <memory>

#include "game/modes/map_editor.h"
#include "game/shell/main.h"
#include "game/shell/menu.h"
#include "platform/scene/scene.h"

void GameViews::register_all(Scene& scene) {
  // A test run from the map editor: a sandbox game on its map with the default spawning.
  MapEditor::start_test = [](const MapRecord& map) {
    Main::custom_map = map;
    Main::sandbox_setup = std::nullopt;
    Main::battle_mode = false;
    Main::lan_mode = LanMode::SOLO;
    Main::halloween = false;
  };
  scene.register_view(ViewPaths::MENU, [] { return std::make_unique<Menu>(); });
  scene.register_view(ViewPaths::MAIN, [] { return std::make_unique<Main>(); });
  scene.register_view(ViewPaths::MAP_EDITOR, [] { return std::make_unique<MapEditor>(); });
}
