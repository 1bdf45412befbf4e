// The player controller's cost without drawing: BM_PlayerTick is one 120 Hz tick and one frame
// of the controller walking and turning on a bare floor, aiming on and off every second, as
// "ARMS"; BM_PlayerBodyTick is the driven body walking and turning at full aim with its left
// hand reaching: the controller's drive, the body's own tick with the gun layer's hold and the
// sight hold, the reaching hand's rays and touch test, and the physics step of its parts;
// BM_PlayerBodyTick/prone is the same body lying on its front with "aim" held, its gun swept
// round the shoulder and aimed from the ground.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/player/player.h"
#include "game/player/player_arms.h"
#include "game/player/player_body.h"
#include "game/shell/input_actions.h"
#include "platform/input/input.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/scene/scene.h"
#include "player_script.h"

namespace {

// A fresh game with a wide floor and the player standing on it, as ARMS or in its own body.
Player* player_on_floor(Scene& scene, bool in_body) {
  Game::get().reset();
  GameSettings::init();
  InputActions::bind(false);
  auto floor = std::make_unique<StaticBody>("Floor");
  floor->set_position({0, -0.5f, 0});
  floor->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(400, 1, 400)));
  scene.root()->add_child(std::move(floor));
  auto made = std::make_unique<Player>();
  made->start_as_arms(!in_body);
  Player* p = scene.root()->add_child(std::move(made));
  p->place_at({0, 0.01f, 0});
  return p;
}

void run_player(benchmark::State& state, bool in_body) {
  Scene scene;
  Player* p = player_on_floor(scene, in_body);
  Input::get().actions().press("move_forward");
  scene.step_many(60);
  int frame = 0;
  if (in_body) {
    Input::get().actions().press("aim");
    Input::get().actions().press("grab");
    scene.step_many(60);  // fully aimed
  }
  for (auto _ : state) {
    if (in_body)
      player_script::turn(scene);
    else
      player_script::frame(scene, frame++);
    scene.step();
  }
  Input::get().actions().release_all();
  benchmark::DoNotOptimize(p->yaw());
}

void BM_PlayerTick(benchmark::State& state) {
  run_player(state, false);
}

void BM_PlayerBodyTick(benchmark::State& state) {
  run_player(state, true);
}

void BM_PlayerBodyProne(benchmark::State& state) {
  Scene scene;
  Player* p = player_on_floor(scene, true);
  scene.step_many(60);
  // Knocked flat, the look laying it on its front, then level and aiming along the body.
  PlayerBody* b = p->body();
  b->_fall();
  scene.step_many(240);
  p->set_look(p->yaw(), -0.5f);
  scene.step_many(360);
  const glm::vec3 head =
      b->part(RagdollBody::CHEST)->global_position() - b->part(RagdollBody::PELVIS)->global_position();
  p->set_look(std::atan2(-head.x, -head.z), -0.05f);
  Input::get().actions().press("aim");
  scene.step_many(600);
  if (!b->lying_aim_on()) state.SkipWithError("the body does not aim lying on its front");
  for (auto _ : state) scene.step();
  Input::get().actions().release_all();
  benchmark::DoNotOptimize(b->up_time());
}

// The prone body's tick is reported beside the standing one's.
[[maybe_unused]] const auto* const prone_tick =
    benchmark::RegisterBenchmark("BM_PlayerBodyTick/prone", BM_PlayerBodyProne)
        -> Unit(benchmark::kMicrosecond);

// BM_ArmsTick: one tick of the "ARMS" embodiment's own work with a wall 0.7 m ahead and a
// crate carried: the wall cast, the carry step and the view of one frame.
void BM_ArmsTick(benchmark::State& state) {
  Scene scene;
  Game::get().reset();
  GameSettings::init();
  InputActions::bind(false);
  const auto slab = [&](const glm::vec3& size, const glm::vec3& at) {
    auto b = std::make_unique<StaticBody>("Slab");
    b->set_position(at);
    b->make_child<CollisionShape>(std::make_shared<BoxShape>(size));
    scene.root()->add_child(std::move(b));
  };
  slab({40, 1, 40}, {0, -0.5f, 0});
  slab({6, 4, 0.2f}, {0, 2, -0.8f});
  auto player = std::make_unique<Player>();
  player->start_as_arms(true);
  Player* p = scene.root()->add_child(std::move(player));
  p->place_at({0, 0.01f, 0});
  auto crate = std::make_unique<RigidBody>("Crate");
  crate->set_position({0.6f, 1.2f, -0.4f});
  crate->set_collision_layer(8);
  crate->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(0.3f)));
  RigidBody* c = scene.root()->add_child(std::move(crate));
  scene.step_many(60);
  PlayerArms& arms = *p->view();
  arms.grabbed = c;
  for (auto _ : state) {
    arms.check_wall();
    arms.carry(1.0f / 120.0f);
    arms.view(1.0f / 60.0f, 1.0f / 60.0f);
  }
  benchmark::DoNotOptimize(arms.wall);
}

}  // namespace

BENCHMARK(BM_PlayerTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlayerBodyTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArmsTick)->Unit(benchmark::kMicrosecond);
