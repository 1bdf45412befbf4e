#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "game/body/active_ragdoll.h"
#include "game/shell/game.h"
#include "game/weapons/calibers.h"
#include "game/weapons/guns.h"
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
  Guns::weapon(1, build);
  for (auto _ : state) benchmark::DoNotOptimize(&Guns::weapon(1, build));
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
          Guns::trace(space, {0, 1.3f, -5}, dir, Calibers::BUCK, exclude, 1 | 2 | 4 | 8).pos);
    }
  }
}
BENCHMARK(BM_BulletTrace)->Arg(9)->Unit(benchmark::kMicrosecond);
