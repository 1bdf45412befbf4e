#include "game/shell/game_views.h"

#include <memory>

#include "game/shell/main.h"
#include "platform/scene/scene.h"

void GameViews::register_all(Scene& scene) {
  // The menu is an empty view for now.
  scene.register_view(MENU, [] { return std::make_unique<Node>("Menu"); });
  scene.register_view(MAIN, [] { return std::make_unique<Main>(); });
}
