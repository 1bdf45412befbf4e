// BM_PlayerShot/N: one shot of the player's Shotgun (N pellets) from one end of a long floor past
// ten standing ragdolls of the group "npc" beside the line: the danger zones, every ragdoll's
// hearing, the bullet rays, the tracers and the near misses. Timed from the shot's signal
// `fired` (after its sound and view kick) to its report `shot`, so the tick around it is not
// counted.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "game/core/game.h"
#include "game/core/game_settings.h"
#include "game/health/blood.h"
#include "game/player/player.h"
#include "game/player/player_inspector.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/shell/input_actions.h"
#include "game/weapons/guns.h"
#include "platform/input/input.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/static_body.h"
#include "platform/scene/scene.h"

namespace {

constexpr int kShotgun = 2;
constexpr int kRagdolls = 10;

void BM_PlayerShot(benchmark::State& state) {
  Scene scene;
  Game::get().reset();
  Game::get().test_seed = 1;
  GameSettings::init();
  Blood::get().clear(false);
  Input::get().actions().clear();
  InputActions::bind(false);
  auto floor = std::make_unique<StaticBody>("Floor");
  floor->set_position({0, -0.5f, 0});
  floor->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(80, 1, 80)));
  scene.root()->add_child(std::move(floor));
  // Standing in two rows beside the line of fire, their heads within a near miss of it.
  for (int i = 0; i < kRagdolls; ++i) {
    auto body = std::make_unique<ActiveRagdoll>();
    body->set_position({i % 2 == 0 ? 1.1f : -1.1f, 0.0f, -4.0f - 3.0f * float(i)});
    ActiveRagdoll* b = scene.root()->add_child(std::move(body));
    b->add_to_group("npc");
  }
  Player* p = scene.root()->add_child(std::make_unique<Player>());
  p->place_at({0, 0.01f, 0});
  p->equip(kShotgun);
  scene.step_many(60);
  using Clock = std::chrono::steady_clock;
  Clock::time_point start;
  double seconds = 0.0;
  p->fired.connect([&](const WeaponRecord&) { start = Clock::now(); });
  p->shot.connect([&](const Player::ShotReport&) {
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  });
  Input& in = Input::get();
  for (auto _ : state) {
    PlayerInspector::cooldown(*p) = 0.0f;
    PlayerInspector::ammo(*p)[kShotgun] = 6;
    in.begin_frame();
    in.actions().press("fire");
    seconds = 0.0;
    scene.step();
    in.actions().release("fire");
    state.SetIterationTime(seconds);
  }
  in.actions().release_all();
  state.counters["pellets"] = double(Guns::WEAPONS[kShotgun].pellets);
  Blood::get().clear(false);
}

}  // namespace

BENCHMARK(BM_PlayerShot)
    ->Arg(Guns::WEAPONS[kShotgun].pellets)
    ->UseManualTime()
    ->Iterations(240)
    ->Unit(benchmark::kMillisecond);
