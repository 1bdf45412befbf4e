#include "game/health/blood.h"

#include <nlohmann/json.hpp>

#include "game/shell/game.h"

namespace {
nlohmann::json vec_arg(const glm::vec3& v) {
  return {v.x, v.y, v.z};
}
nlohmann::json object_arg(const Object* o) {
  if (!o) return nullptr;
  return {{"id", {o->id().index, o->id().generation}}};
}
}  // namespace

Blood& Blood::get() {
  static Blood blood;
  return blood;
}

void Blood::hand_print(const glm::vec3& point, const glm::vec3& normal, const glm::vec3& up, bool left,
                       float alpha, Object* carrier) {
  prints.push_back({point, normal, up, left, alpha, Handle<Object>(carrier)});
}

void Blood::clear(bool keep_living) {
  ++clears;
  last_keep_living = keep_living;
  prints.clear();
}

void Blood::spray(const glm::vec3& origin, const glm::vec3& dir, int count, float speed, float spread,
                  float size, bool real, float jitter) {
  Game::get().net_fx("spray", {vec_arg(origin), vec_arg(dir), count, speed, spread, size, real, jitter});
}

void Blood::splat(const glm::vec3& pos, const glm::vec3& normal, float size, const glm::vec3& dir,
                  Object* collider) {
  Game::get().net_fx("splat", {vec_arg(pos), vec_arg(normal), size, vec_arg(dir), object_arg(collider)});
}
