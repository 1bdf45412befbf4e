#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "game/core/game.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/weapons/katana_model.h"
#include "game/weapons/melee.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/static_body.h"
#include "platform/render/mesh.h"
#include "platform/scene/scene.h"
#include "platform/scene/spatial_node.h"

namespace {

// A wielder with its eye 1.45 m up looking along -Z; it only counts what its katana struck.
struct Wielder : SpatialNode, MeleeWielder {
  SpatialNode* cam = nullptr;
  glm::vec2 recoil{0.0f};
  Handle<RagdollPhysiology> last_target;
  float last_target_t = 0.0f;
  Signal<bool> hit_confirmed;
  int strikes = 0;
  Wielder() : SpatialNode("Wielder") {
    cam = make_child<SpatialNode>("Cam");
    cam->set_position({0.0f, 1.45f, 0.0f});
  }
  Fields melee_fields() override { return {this, cam, recoil, last_target, last_target_t, hit_confirmed}; }
  const std::vector<const PhysicsBody*>& own_rids() const override { return none_; }
  std::vector<const PhysicsBody*> none_;
  void _sound(const std::string&, float, float) override {}
  void add_shake(float) override {}
  void _swing_event(const SwingReport& r) override {
    strikes += r.event == SwingEvent::STRIKE || r.event == SwingEvent::STOPPED;
  }
};

}  // namespace

// The katana mesh's one build in a run (157 blocks merged into two surfaces). Registered first,
// so that nothing in this program has built it before.
static void BM_KatanaMeshFirstBuild(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const std::shared_ptr<Mesh> mesh = KatanaModel::mesh();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    benchmark::DoNotOptimize(mesh.get());
    state.counters["first_build_ms"] = ms;
  }
}
BENCHMARK(BM_KatanaMeshFirstBuild)->Iterations(1)->Unit(benchmark::kMillisecond);

// One physics tick in the middle of a "side" cut: 3 substeps x 9 rays sweeping past a standing
// ragdoll 1.5 m ahead that the blade does not reach.
static void BM_KatanaSweep(benchmark::State& state) {
  Game::get().reset();
  Game::get().test_seed = 1;
  Scene scene;
  auto floor = std::make_unique<StaticBody>("Floor");
  floor->set_position({0, -0.5f, 0});
  floor->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(60, 1, 60)));
  scene.root()->add_child(std::move(floor));
  scene.root()->add_child(std::make_unique<ActiveRagdoll>())->set_position({0.0f, 0.0f, -0.7f});
  auto* w = scene.root()->add_child(std::make_unique<Wielder>());
  w->set_position({0.0f, 0.0f, 0.8f});
  for (int i = 0; i < 30; ++i) scene.step();
  Melee katana(*w);
  for (auto _ : state) {
    katana.reset();
    katana.attack(Melee::Swing::SIDE);
    katana.t = 0.24f;  // inside the cut window
    katana.physics(1.0f / 120.0f);
  }
  // Stays 0: the rays pass the body.
  state.counters["strikes"] = double(w->strikes);
}
BENCHMARK(BM_KatanaSweep)->Unit(benchmark::kMicrosecond);
