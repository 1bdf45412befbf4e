#pragma once
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/core/game.h"
#include "platform/scene/scene.h"
#include "platform/scene/signal.h"
#include "support/box_arena.h"

/// A headless session stepped at 120 Hz in a `BoxArena`, with the test seed `seed` and the
/// game's log collected: the ground of the minds' simulations.
struct ArenaSession {
  Scene scene;
  std::vector<std::string> log;

  explicit ArenaSession(std::vector<ArenaBox> boxes = {}, float floor = 40.0f, int seed = 1) {
    Game::get().reset();
    Game::get().test_seed = seed;
    scene.root()->add_child(std::make_unique<BoxArena>(std::move(boxes), floor));
    conn_ = Game::get().logged.connect([this](const std::string& line) { log.push_back(line); });
  }
  ~ArenaSession() { Game::get().logged.disconnect(conn_); }
  ArenaSession(const ArenaSession&) = delete;
  ArenaSession& operator=(const ArenaSession&) = delete;

  void step(double s) {
    for (int i = 0; i < int(std::lround(s * Scene::TICKS_PER_SECOND)); ++i) scene.step();
  }
  /// Whether a logged line holds `text`.
  bool has(const std::string& text) const {
    for (const std::string& l : log)
      if (l.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  Signal<const std::string&>::Connection conn_ = 0;
};
