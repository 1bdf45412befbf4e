#include <benchmark/benchmark.h>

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
// s of a fight that is measured: from the first steps to the first clashes and the cuts after
// them; then the arena is built anew with the timer stopped, so that the lines always fight.
constexpr double ROUND_S = 5.0;

struct FightArena {
  std::unique_ptr<Scene> scene;

  void build(int count) {
    Game::get().reset();
    Game::get().test_seed = 1;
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
      f->team = team;
      f->set_position({x, 0.0f, team == 0 ? LINE_GAP * 0.5f : -LINE_GAP * 0.5f});
      f->view_yaw = team == 0 ? 0.0f : 3.14159265f;
      f->set_rotation({0.0f, f->view_yaw, 0.0f});
      f->add_to_group("npc");
      scene->root()->add_child(std::move(f));
    }
  }
};

}  // namespace

// One 120 Hz tick of two teams of katana fighters fighting on flat ground: minds, katanas held
// in both hands, swings sweeping and striking, the bodies they cut.
static void BM_BladeFighters(benchmark::State& state) {
  const int count = int(state.range(0));
  FightArena arena;
  arena.build(count);
  const int round_ticks = int(ROUND_S * Scene::TICKS_PER_SECOND);
  int ticks = 0;
  for (auto _ : state) {
    if (ticks == round_ticks) {
      state.PauseTiming();
      arena.build(count);
      ticks = 0;
      state.ResumeTiming();
    }
    arena.scene->step();
    ++ticks;
  }
}
BENCHMARK(BM_BladeFighters)->Arg(20)->Unit(benchmark::kMillisecond);
