/*
 * Prepares the game's global state and a floor for a body simulation, and puts the settings back
 * at the end. The gore level is saved before the blood level is set, and restored after it, so the
 * saved value is the one that stays.
 */
#include "support/sim_floor.h"

#include <cmath>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "support/floor_slab.h"

Floor::Floor(int blood_level) : _gore(GameSettings::gore) {
  Game::get().reset();
  Game::get().test_seed = 1;
  GameSettings::set_blood(blood_level);
  add_floor_slab(*scene.root(), {40, 40});
  _conn = Game::get().logged.connect([this](const std::string& line) { log.push_back(line); });
}

Floor::~Floor() {
  // The handler writes to this object's log, so it must be gone before the object is.
  Game::get().logged.disconnect(_conn);
  GameSettings::set_blood(1);
  GameSettings::gore = _gore;
}

ActiveRagdoll* Floor::spawn(const std::function<void(ActiveRagdoll&)>& dress, double settle_s,
                            const glm::vec3& at) {
  auto body = std::make_unique<ActiveRagdoll>();
  body->set_position(at);
  if (dress) dress(*body);
  ActiveRagdoll* b = add(std::move(body));
  step(settle_s);
  return b;
}

void Floor::step(double s) {
  // Rounding keeps whole ticks: 0.25 s gives 30.
  for (int i = 0; i < int(std::lround(s * 120.0)); ++i) scene.step();
}

int Floor::find(const std::string& text, size_t from) const {
  for (size_t i = from; i < log.size(); ++i)
    if (log[i].find(text) != std::string::npos) return int(i);
  return -1;
}
