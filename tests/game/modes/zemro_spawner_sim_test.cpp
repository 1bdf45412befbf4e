// The spawn panel: the spot ahead of the player, the preview kept or rebuilt as the kit changes,
// the numbers given back, a katana dummy spawned without a mind, and the keys it takes first.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/core/sfx.h"
#include "game/modes/advanced_panel.h"
#include "game/modes/blade_zemro.h"
#include "game/modes/kit_panel.h"
#include "game/modes/zemro_spawner.h"
#include "game/player/player.h"
#include "game/shell/game_views.h"
#include "game/shell/input_actions.h"
#include "game/shell/main.h"
#include "game/shell/pause_menu.h"
#include "platform/input/input.h"
#include "platform/math/math_util.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/static_body.h"
#include "platform/scene/scene.h"
#include "platform/ui/button.h"
#include "support/floor_slab.h"

namespace {

// The spot: 3.5 m ahead in the open, at least 0.8 m before a wall 1 m ahead, and on the lower
// floor over a drop; always facing back along the view.
TEST(ZemroSpawner, TheSpotStandsAheadOnTheFloorAndKeepsOffWalls) {
  struct Case {
    const char* what;
    bool wall;
    bool drop;
    glm::vec3 spot;
  };
  const Case cases[] = {
      {"open floor", false, false, {0, 0.05f, -3.5f}},
      {"a wall 1 m ahead", true, false, {0, 0.05f, -0.8f}},
      {"over a drop", false, true, {0, -2.0f + 0.05f, -3.5f}},
  };
  for (const Case& c : cases) {
    Scene scene;
    auto slab = [&](const glm::vec3& size, const glm::vec3& centre) {
      auto b = std::make_unique<StaticBody>("Slab");
      b->set_position(centre);
      b->make_child<CollisionShape>(std::make_shared<BoxShape>(size));
      scene.root()->add_child(std::move(b));
    };
    slab({10, 1, 4}, {0, -0.5f, 0});  // the floor under the player, to z = -2
    slab({10, 1, 10}, c.drop ? glm::vec3(0, -2.5f, -7) : glm::vec3(0, -0.5f, -7));
    if (c.wall) slab({10, 3, 0.2f}, {0, 1.5f, -1.1f});
    scene.step();
    const auto [at, yaw] =
        ZemroSpawner::spot_ahead(scene.root()->world3d()->service<PhysicsWorld>(), {0, 0, 0}, {0, -0.3f, -1});
    EXPECT_NEAR(glm::distance(at, c.spot), 0.0f, 1e-3f) << c.what;
    EXPECT_NEAR(std::abs(yaw), kPi, 1e-5f) << c.what << ": looking along -Z, the preview faces +Z";
  }
}

struct SpawnSession {
  Scene scene;
  std::vector<std::string> log;
  Main* main = nullptr;

  SpawnSession() {
    ZemroSpawner::last = nlohmann::json::object();
    Game::install(scene);
    Sfx::install(scene);
    GameViews::register_all(scene);
    InputActions::bind_interface();  // Esc as the cancel action, as the game binds it
    Game::get().logged.connect(&scene, [this](const std::string& line) { log.push_back(line); });
    scene.change_view(ViewPaths::MAIN);
    scene.step();
    main = dynamic_cast<Main*>(scene.current_view());
    scene.step_many(10);  // the player's body is in: it takes a number of its own
  }
  ~SpawnSession() { ZemroSpawner::last = nlohmann::json::object(); }
  ZemroSpawner& spawner() const { return *main->spawner; }
  void press(const std::string& chip) {
    Button* b = spawner().kit()->chip(chip);
    ASSERT_NE(b, nullptr) << chip;
    b->press();
    scene.step();
  }
  void key(Key k) {
    for (bool down : {true, false}) {
      InputEvent e;
      e.type = InputEventType::KEY;
      e.key = k;
      e.pressed = down;
      Input::get().dispatch(e, &scene);
    }
    scene.step();
  }
};

// Opening pauses the game with a preview ahead; the character chip keeps that preview and its
// number, the gun builds a new one under the same number; cancelling gives the number back.
TEST(ZemroSpawner, ThePreviewIsKeptForACharacterAndRebuiltForAGun) {
  SpawnSession s;
  ASSERT_NE(s.main->spawner, nullptr);
  s.spawner().open();
  s.scene.step();
  EXPECT_TRUE(s.scene.is_paused());
  const auto* panel = dynamic_cast<const Control*>(s.spawner().find_child("Panel"));
  ASSERT_NE(panel, nullptr);
  EXPECT_LE(panel->combined_minimum_size().x, ZemroSpawner::PANEL_W) << "every row fits the panel's width";
  ActiveRagdoll* first = s.spawner().preview();
  ASSERT_NE(first, nullptr);
  const int number = first->specimen_id();
  EXPECT_FALSE(first->is_in_group("npc"));
  s.press("COWARD");
  EXPECT_TRUE(s.spawner().preview() == first);
  EXPECT_EQ(first->personality(), RagdollBody::Personality::COWARD);
  s.press("SHOTGUN");
  ActiveRagdoll* second = s.spawner().preview();
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(second != first);
  EXPECT_EQ(second->specimen_id(), number) << "the thrown-away preview gave its number back";
  ASSERT_NE(second->gun.get(), nullptr);
  s.key(Key::N);
  EXPECT_FALSE(s.spawner().is_open());
  EXPECT_FALSE(s.scene.is_paused());
  EXPECT_EQ(s.spawner().preview(), nullptr);
  ActiveRagdoll* next = s.main->spawn_npc({2, 0, 2}, 0.0f);
  s.scene.step();
  EXPECT_EQ(next->specimen_id(), number);
  EXPECT_EQ(ZemroSpawner::last.value("weapon", -9), 2) << "the picks carry over";

  // Esc throws the preview away as N does, and does not open the pause menu with it.
  s.spawner().open();
  s.scene.step();
  ASSERT_TRUE(s.spawner().is_open());
  s.key(Key::ESCAPE);
  EXPECT_FALSE(s.spawner().is_open());
  EXPECT_FALSE(s.main->pause_menu->is_shown());
  EXPECT_FALSE(s.scene.is_paused());
}

// A katana fighter spawned as a dummy has its mind and its AI off, and the log says so.
TEST(ZemroSpawner, AKatanaDummySpawnsWithoutAMind) {
  SpawnSession s;
  s.spawner().open();
  s.scene.step();
  s.press("KATANA");
  s.spawner().tuning()->ai_chip(false)->press();
  auto* f = dynamic_cast<BladeZemro*>(s.spawner().preview());
  ASSERT_NE(f, nullptr);
  s.key(Key::RETURN);
  EXPECT_FALSE(s.spawner().is_open());
  EXPECT_TRUE(f->is_in_group("npc"));
  EXPECT_FALSE(f->mind_on);
  EXPECT_FALSE(f->ai_enabled);
  EXPECT_TRUE(f->steering().walk_target.get() == s.main->player);
  ASSERT_FALSE(s.log.empty());
  const std::string& line = s.log.back();
  EXPECT_EQ(line.rfind(f->tag() + " spawned: ", 0), 0u) << line;
  EXPECT_NE(line.find("KATANA"), std::string::npos) << line;
  EXPECT_EQ(line.substr(line.size() - 5), "NO AI") << line;
}

}  // namespace
