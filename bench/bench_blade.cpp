#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "game/core/game.h"
#include "game/modes/blade_zemro.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/static_body.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/scene.h"

namespace {

// Two lines of katana fighters face each other 6 m apart on a bare floor.
constexpr float LINE_GAP = 6.0f;
constexpr float FIGHTER_GAP = 1.6f;
// Ticks of one round: the lines close in (about 2 s), clash, and fight on among the bodies cut
// in the clash, which fall, bleed and come to rest. Then the arena is built anew with the timer
// stopped, so that the lines always fight.
constexpr int ROUND_TICKS = 5 * Scene::TICKS_PER_SECOND;
// Whole rounds measured, each with its own seed (1, 2, ...): every run times the same ticks of
// the same fights, however fast the machine, instead of as many of the first ticks of a round
// as the benchmark library's time budget happens to ask for.
constexpr int ROUNDS = 3;
// Ticks of a fight stepped once, untimed, before the first round: the first fight of a process
// fills the run-long caches (meshes, materials, sounds) that later fights find ready.
constexpr int WARM_UP_TICKS = 120;

struct FightArena {
  std::unique_ptr<Scene> scene;

  void build(int count, int64_t seed) {
    scene.reset();
    Game::get().reset();
    Game::get().test_seed = seed;
    scene = std::make_unique<Scene>();
    auto floor = std::make_unique<StaticBody>("Floor");
    floor->set_position({0.0f, -0.5f, 0.0f});
    floor->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(60.0f, 1.0f, 60.0f)));
    scene->root()->add_child(std::move(floor));
    auto* cam = scene->root()->make_child<Camera3D>("Camera");
    cam->set_position({0.0f, 12.0f, 0.0f});
    cam->set_rotation({-1.5707963f, 0.0f, 0.0f});  // straight down on both lines
    cam->make_current();
    const int per_team = count / 2;
    for (int i = 0; i < count; ++i) {
      const int team = i < per_team ? 0 : 1;
      const float x = (float(i % per_team) - 0.5f * float(per_team - 1)) * FIGHTER_GAP;
      auto f = std::make_unique<BladeZemro>();
      f->set_team(team);
      f->set_position({x, 0.0f, team == 0 ? LINE_GAP * 0.5f : -LINE_GAP * 0.5f});
      f->view_yaw = team == 0 ? 0.0f : 3.14159265f;
      f->set_rotation({0.0f, f->view_yaw, 0.0f});
      f->add_to_group("npc");
      scene->root()->add_child(std::move(f));
    }
  }

  int dead() const {
    int n = 0;
    for (Node* node : scene->nodes_in_group("blade")) n += static_cast<const BladeZemro*>(node)->is_dead();
    return n;
  }
};

}  // namespace

// One 120 Hz tick of two teams of katana fighters fighting on flat ground: minds, katanas held
// in both hands, swings sweeping and striking, the bodies they cut. The time is the mean over
// every tick of `ROUNDS` whole rounds; "dead" counts the fighters dead at a round's end.
static void BM_BladeFighters(benchmark::State& state) {
  const int count = int(state.range(0));
  FightArena arena;
  arena.build(count, 0);
  arena.scene->step_many(WARM_UP_TICKS);
  int round = 0, ticks = ROUND_TICKS, dead = 0;
  for (auto _ : state) {
    if (ticks == ROUND_TICKS) {
      state.PauseTiming();
      if (round > 0) dead += arena.dead();
      arena.build(count, ++round);
      ticks = 0;
      state.ResumeTiming();
    }
    arena.scene->step();
    ++ticks;
  }
  dead += arena.dead();
  state.counters["dead"] = double(dead) / double(round);
}
BENCHMARK(BM_BladeFighters)->Arg(20)->Iterations(ROUNDS* ROUND_TICKS)->Unit(benchmark::kMillisecond);
