#include <benchmark/benchmark.h>

#include <memory>

#include "game/body/active_ragdoll.h"
#include "game/shell/game.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/scene/scene.h"

// One 120 Hz tick of a crowd of standing ragdolls with the whole driver running, on a flat floor.
// The crowd stands within 7 m of the viewer at the origin, so every body runs at full detail.
// Each pelvis is held kinematic at standing height until the bodies balance on their own.
static void BM_RagdollStand(benchmark::State& state) {
  Game::get().reset();
  Scene scene;
  auto floor = std::make_unique<StaticBody>("Floor");
  floor->set_position({0, -0.5f, 0});
  floor->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(60, 1, 60)));
  scene.root()->add_child(std::move(floor));
  const int count = int(state.range(0));
  const int columns = 8;
  for (int i = 0; i < count; ++i) {
    auto body = std::make_unique<ActiveRagdoll>();
    body->set_position({(float(i % columns) - 3.5f) * 1.2f, 0.0f, (float(i / columns) - 2.0f) * 1.2f});
    ActiveRagdoll* b = scene.root()->add_child(std::move(body));
    b->add_to_group("npc");
    b->parts[RagdollBody::PELVIS]->set_frozen(true);
  }
  scene.step_many(120);  // settle into the stance
  for (auto _ : state) scene.step();
}
BENCHMARK(BM_RagdollStand)->Arg(40)->Unit(benchmark::kMillisecond);
