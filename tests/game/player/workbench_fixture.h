#pragma once
// A workbench of the main menu's kind in a bare scene (no session, HUD or player), with no store
// of the user's own, and the event log's lines collected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/player/player.h"
#include "game/player/workbench.h"
#include "platform/scene/scene.h"
#include "support/temp_dir.h"

class WorkbenchFixture : public ::testing::Test {
 public:
  /// Empty presets and builds, and no file of the user's to load.
  static void reset_store() {
    Workbench::_loaded = true;  // nothing of the user's own file
    Workbench::presets.clear();
    Player::builds.fill(GunBuild());
  }

 protected:
  void SetUp() override {
    reset_store();
    before_bench();
    bench = scene.root()->make_child<Workbench>(nullptr, true);
    log = Game::get().logged.connect([this](const std::string& line) { lines.push_back(line); });
  }
  void TearDown() override {
    Game::get().logged.disconnect(log);
    reset_store();
  }
  /// What a fixture sets up in the scene before the workbench is made.
  virtual void before_bench() {}

  TempDir dir;
  Scene scene;
  Workbench* bench = nullptr;
  std::vector<std::string> lines;
  Signal<const std::string&>::Connection log = 0;
};
