#include "game/health/blood_film.h"

#include "game/health/blood.h"
#include "platform/render/render_world.h"

bool BloodFilm::pour(const glm::vec3& pos, float ml, float radius) {
  (void)pos, (void)ml, (void)radius;
  return false;
}

bool BloodFilm::smear(ObjectId body, const glm::vec3& a, const glm::vec3& b, float r, const glm::vec3& vel,
                      float feed_ml, float dt) {
  (void)body, (void)a, (void)b, (void)r, (void)vel, (void)feed_ml, (void)dt;
  return false;
}

bool BloodFilm::available() const {
  const World3D* world = world3d();
  const RenderWorld* render = world ? world->find_service<RenderWorld>() : nullptr;
  return render && render->compute() != nullptr;
}

void BloodFilm::on_enter_tree() {
  Blood::get().film = this;
}

void BloodFilm::on_exit_tree() {
  Blood& blood = Blood::get();
  if (blood.film == this) blood.film.reset();
}
