#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/core/calibers.h"
#include "game/core/game.h"
#include "game/core/layers.h"
#include "game/modes/level.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/weapons/ballistics.h"
#include "game/weapons/grenade.h"
#include "game/weapons/guns.h"
#include "platform/math/math_util.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/static_body.h"
#include "platform/random/rng.h"
#include "platform/scene/scene.h"
#include "platform/scene/spatial_node.h"
#include "platform/scene/world3d.h"

// One `weapon` of a fitted build already in the cache: the key loop and one lookup.
static void BM_WeaponRecord(benchmark::State& state) {
  const GunBuild build{{"mag", "ext"}, {"barrel", "short"}, {"muzzle", "supp"}};
  Guns::weapon(Gun::RIFLE, build);
  for (auto _ : state) benchmark::DoNotOptimize(&Guns::weapon(Gun::RIFLE, build));
}
BENCHMARK(BM_WeaponRecord);

// One model of a gun with hands after the first, whose block meshes and look are cached.
static void BM_BuildModel(benchmark::State& state, int gun) {
  const WeaponRecord& w = Guns::weapon(gun);
  Guns::build_model(w, true);
  for (auto _ : state) {
    auto model = Guns::build_model(w, true);
    benchmark::DoNotOptimize(model.get());
  }
}
BENCHMARK_CAPTURE(BM_BuildModel, AK, 4)->Unit(benchmark::kMicrosecond);

// One 9-pellet shot across a hall past two rows of five standing ragdolls into the far wall.
static void BM_BulletTrace(benchmark::State& state) {
  const int pellets = int(state.range(0));
  Game::get().reset();
  Game::get().test_seed = 1;
  Scene scene;
  auto floor = std::make_unique<StaticBody>("Floor");
  floor->set_position({0, -0.5f, 0});
  floor->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(60, 1, 60)));
  scene.root()->add_child(std::move(floor));
  auto wall = std::make_unique<StaticBody>("Wall");
  wall->set_position({0, 2, 25});
  wall->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(20, 4, 0.5f)));
  scene.root()->add_child(std::move(wall));
  for (int i = 0; i < 10; ++i) {
    auto r = std::make_unique<ActiveRagdoll>();
    r->set_position({i % 2 ? 1.5f : -1.5f, 0, 2.0f + 4.0f * float(i / 2)});
    scene.root()->add_child(std::move(r));
  }
  for (int i = 0; i < 30; ++i) scene.step();
  PhysicsWorld& space = scene.root()->world3d()->service<PhysicsWorld>();
  Rng rng{1};
  std::vector<const PhysicsBody*> exclude;
  for (auto _ : state) {
    for (int p = 0; p < pellets; ++p) {
      const glm::vec3 dir =
          glm::normalize(glm::vec3(rng.randf_range(-0.02f, 0.02f), rng.randf_range(-0.02f, 0.02f), 1.0f));
      exclude.clear();
      benchmark::DoNotOptimize(
          Ballistics::trace(space, {0, 1.3f, -5}, dir, Calibers::BUCK, exclude,
                            Layers::WORLD | Layers::PLAYER | Layers::RAGDOLL | Layers::PROPS)
              .pos);
    }
  }
}
BENCHMARK(BM_BulletTrace)->Arg(9)->Unit(benchmark::kMicrosecond);

// A grenade that goes off when told.
struct BenchGrenade : Grenade {
  void go() {
    _done = true;
    _explode();
  }
};

// One frag grenade's explosion in the hall among `n` standing ragdolls 4 to 6 m away (beyond the
// reach at which a grenade tears flesh): the query, the lines of sight, the pushes, every
// ragdoll's blast, the 40 fragments, the look and the alarm. The bodies are made afresh, untimed,
// for every explosion.
static void BM_GrenadeBlast(benchmark::State& state) {
  const int n = int(state.range(0));
  Game::get().reset();
  Game::get().test_seed = 1;
  Scene scene;
  scene.root()->add_child(std::make_unique<Level>());
  const glm::vec3 at{-8.0f, Grenade::BALL_R, -8.0f};
  std::vector<Handle<ActiveRagdoll>> bodies;
  size_t caught = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (const Handle<ActiveRagdoll>& h : bodies)
      if (ActiveRagdoll* b = h.get()) b->free_later();
    bodies.clear();
    for (int i = 0; i < n; ++i) {
      const float a = kTau * float(i) / float(n);
      const float d = 4.0f + 2.0f * float(i % 3) / 2.0f;
      auto r = std::make_unique<ActiveRagdoll>();
      r->set_position(at + glm::vec3(std::cos(a) * d, -Grenade::BALL_R, std::sin(a) * d));
      ActiveRagdoll* b = scene.root()->add_child(std::move(r));
      b->add_to_group("npc");
      bodies.emplace_back(b);
    }
    auto g = std::make_unique<BenchGrenade>();
    g->set_position(at);
    BenchGrenade* grenade = scene.root()->add_child(std::move(g));
    for (int i = 0; i < 30; ++i) scene.step();
    state.ResumeTiming();
    grenade->go();
    caught += grenade->last_blast().caught.size();
    state.PauseTiming();
    scene.step();
    state.ResumeTiming();
  }
  // Ragdolls blasted per explosion: all of them, or the layout is wrong.
  state.counters["caught"] = benchmark::Counter(double(caught), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_GrenadeBlast)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(40);
