// The blood service's drop pool over the hall: N drops in flight against the hall's floor,
// walls and boxes (one ray each per tick), refilled as they land; one iteration is one tick.
#include <benchmark/benchmark.h>

#include <memory>

#include "game/core/game_settings.h"
#include "game/health/blood.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/static_body.h"
#include "platform/random/rng.h"
#include "platform/scene/scene.h"

namespace {
// The default hall's floor, four walls and 60 boxes as static colliders.
void build_hall_colliders(Node* root) {
  auto add = [&](const glm::vec3& size, const glm::vec3& pos) {
    auto body = std::make_unique<StaticBody>();
    body->set_position(pos);
    body->make_child<CollisionShape>(std::make_shared<BoxShape>(size));
    root->add_child(std::move(body));
  };
  add({46, 1, 46}, {0, -0.5f, 0});
  add({46, 7, 0.5f}, {0, 3.5f, -23});
  add({46, 7, 0.5f}, {0, 3.5f, 23});
  add({0.5f, 7, 46}, {-23, 3.5f, 0});
  add({0.5f, 7, 46}, {23, 3.5f, 0});
  Rng rng(7);
  for (int i = 0; i < 60; ++i) {
    const glm::vec3 s{rng.randf_range(0.6f, 4.0f), rng.randf_range(0.5f, 3.0f), rng.randf_range(0.6f, 4.0f)};
    add(s, {rng.randf_range(-20.0f, 20.0f), s.y * 0.5f, rng.randf_range(-20.0f, 20.0f)});
  }
}
}  // namespace

static void BM_BloodDrops(benchmark::State& state) {
  const int n = int(state.range(0));
  GameSettings::blood = GameSettings::BLOOD_HIGH;
  auto scene = std::make_unique<Scene>();
  build_hall_colliders(scene->root());
  Blood& blood = Blood::get();
  blood.clear(false);
  blood.node();
  Rng rng(3);
  // Sprays from the height of a standing body across the hall, as wounds and hits make them.
  auto refill = [&] {
    while (blood.drop_count() < n) {
      const glm::vec3 at(rng.randf_range(-18.0f, 18.0f), rng.randf_range(0.8f, 1.8f),
                         rng.randf_range(-18.0f, 18.0f));
      const glm::vec3 dir(rng.randf_range(-1.0f, 1.0f), rng.randf_range(0.0f, 1.0f),
                          rng.randf_range(-1.0f, 1.0f));
      blood.spray(at, dir, 12, rng.randf_range(1.5f, 5.0f), 0.5f);
    }
  };
  refill();
  for (int i = 0; i < 240; ++i) {
    blood.step(float(Scene::TICK));
    refill();
  }
  for (auto _ : state) {
    blood.step(float(Scene::TICK));
    refill();
  }
  state.counters["drops"] = blood.drop_count();
  state.counters["decals"] = blood.live_decal_count();
  blood.clear(false);
  scene.reset();
  GameSettings::blood = 1;
}
BENCHMARK(BM_BloodDrops)->Arg(1200)->Unit(benchmark::kMillisecond);
