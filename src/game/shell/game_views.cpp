#include "game/shell/game_views.h"

#include <memory>

#include "game/modes/map_editor.h"
#include "game/shell/main.h"
#include "game/shell/menu.h"
#include "platform/scene/scene.h"

void GameViews::register_all(Scene& scene) {
  scene.register_view(ViewPaths::MENU, [] { return std::make_unique<Menu>(); });
  scene.register_view(ViewPaths::MAIN, [] { return std::make_unique<Main>(); });
  scene.register_view(ViewPaths::MAP_EDITOR, [] { return std::make_unique<MapEditor>(); });
}
