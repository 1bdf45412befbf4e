#include "game/lan/lan_session.h"

#include <memory>

#include "platform/scene/scene.h"

LanSession* LanSession::find(const Scene& scene) {
  return dynamic_cast<LanSession*>(scene.root()->find_child("Lan"));
}

LanSession& LanSession::get_or_create(Scene& scene) {
  if (LanSession* s = find(scene)) return *s;
  return *scene.root()->add_child(std::make_unique<LanSession>());
}

void LanSession::leave() {
  game = nlohmann::json::object();
}
