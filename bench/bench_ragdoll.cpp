#include <benchmark/benchmark.h>

#include <memory>

#include "game/body/active_ragdoll.h"
#include "game/shell/game.h"
#include "game/shell/level.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/camera_3d.h"
#include "platform/scene/scene.h"

// One 120 Hz tick of a crowd of standing ragdolls in the default hall with the whole driver
// running. The crowd stands in the open floor before the player's spawn, within 7 m of a camera
// that looks at it, so every body runs at full detail. Each pelvis is held kinematic at standing
// height until the bodies balance on their own.
static void BM_RagdollStand(benchmark::State& state) {
  Game::get().reset();
  Scene scene;
  scene.root()->add_child(std::make_unique<Level>());
  auto* cam = scene.root()->make_child<Camera3D>("Camera");
  cam->set_position({0.0f, 1.7f, 12.5f});
  cam->set_rotation({0.0f, 3.14159265f, 0.0f});  // looking toward +Z, at the crowd
  cam->make_current();
  const int count = int(state.range(0));
  const int columns = 10;
  for (int i = 0; i < count; ++i) {
    auto body = std::make_unique<ActiveRagdoll>();
    body->set_position({float(i % columns) - 4.5f, 0.0f, 14.0f + float(i / columns)});
    ActiveRagdoll* b = scene.root()->add_child(std::move(body));
    b->add_to_group("npc");
    b->parts[RagdollBody::PELVIS]->set_frozen(true);
  }
  scene.step_many(120);  // settle into the stance
  int reduced = 0;
  for (Node* n : scene.nodes_in_group("npc")) reduced += static_cast<ActiveRagdoll*>(n)->physics_lod > 0;
  for (auto _ : state) scene.step();
  state.counters["reduced"] = reduced;
}
BENCHMARK(BM_RagdollStand)->Arg(40)->Unit(benchmark::kMillisecond);
