#include "game/shell/game_views.h"

#include <memory>

#include "platform/scene/scene.h"

void GameViews::register_all(Scene& scene) {
  // The menu is an empty view for now; the session root registers itself the same way.
  scene.register_view(MENU, [] { return std::make_unique<Node>("Menu"); });
}
