#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "game/core/calibers.h"
#include "game/core/game.h"
#include "game/lan/lan_entity.h"
#include "game/lan/lan_slow_state.h"
#include "game/ragdoll/active_ragdoll.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"

namespace {

/// Ragdolls standing in rows, registered and spawned as entities 1 to n, each with three
/// bleeding wounds (chest, thigh, arm), so that every readout carries wound lines.
struct WoundedCrowd {
  static constexpr int WOUNDS = 3;

  Scene scene;
  std::vector<LanEntity> entities;

  explicit WoundedCrowd(int n) {
    Game::get().reset();
    for (int i = 0; i < n; ++i) {
      auto body = std::make_unique<ActiveRagdoll>();
      body->set_position({float(i % 10) * 1.5f - 7.0f, 0.0f, float(i / 10) * 1.5f});
      ActiveRagdoll* r = scene.root()->add_child(std::move(body));
      entities.emplace_back(uint32_t(i + 1), LanEntityType::RAGDOLL, r);
    }
    scene.step();
    for (LanEntity& e : entities) {
      auto* r = static_cast<ActiveRagdoll*>(e.node());
      for (int part : {RagdollBody::CHEST, RagdollBody::L_THIGH, RagdollBody::R_UPPERARM}) {
        RigidBody* b = r->part(part);
        const glm::vec3 at = b->global_position() + glm::vec3(0, 0, -0.08f);
        r->bullet_hit(b, at, {0, 0, -1}, {0, 0, 1}, Calibers::NINE_MM);
      }
      e.mark_sent({}, 0);
    }
  }
};

}  // namespace

// The slow state of n wounded ragdolls, collected and encoded as it goes on the wire (goal at
// 40: under 1 ms and at most 40 KB).
static void BM_SlowState(benchmark::State& state) {
  WoundedCrowd crowd(int(state.range(0)));
  std::vector<uint8_t> bytes;
  size_t wound_lines = 0;
  for (auto _ : state) {
    const LanSlowState s = LanSlowState::collect(crowd.entities, {}, {});
    bytes = nlohmann::json::to_msgpack(s.to_json());
    benchmark::DoNotOptimize(bytes.data());
    state.PauseTiming();
    wound_lines = 0;
    for (const auto& [id, r] : s.k)
      wound_lines += r.telemetry.value("wounds", nlohmann::json::array()).size();
    state.ResumeTiming();
  }
  state.counters["bytes"] = double(bytes.size());
  state.counters["wound_lines"] = double(wound_lines);  // 0 would mean no readout carried wounds
}
BENCHMARK(BM_SlowState)->Arg(40)->Unit(benchmark::kMicrosecond);
