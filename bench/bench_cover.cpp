#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "game/ai/mind_queries.h"
#include "game/core/game.h"
#include "game/modes/level.h"
#include "game/ragdoll/active_ragdoll.h"
#include "platform/physics/rigid_body.h"
#include "platform/scene/scene.h"

// One cover search of a ragdoll standing at the centre of the default hall: a hiding spot (first
// arg 0) or a firing spot (1) within the 32 m limit of taking cover, against a threat 15 m away
// at eye height (second arg 0) or on the tower deck (1), from where the nearest boxes hide
// nothing and the search walks most of the candidates of the hall's ten cover boxes. The
// counters are the rays and paths one search asks for.
static void BM_CoverSearch(benchmark::State& state) {
  Game::get().reset();
  Scene scene;
  scene.root()->add_child(std::make_unique<Level>());
  auto body = std::make_unique<ActiveRagdoll>();
  ActiveRagdoll* me = scene.root()->add_child(std::move(body));
  me->add_to_group("npc");
  me->part(RagdollBody::PELVIS)->set_frozen(true);
  scene.step_many(30);  // the ground probe has run
  const bool fire = state.range(0) != 0;
  const glm::vec3 threat =
      state.range(1) == 0 ? glm::vec3(0.0f, 1.6f, 15.0f) : glm::vec3(15.0f, 7.62f, -15.0f);
  MindQueries& q = MindQueries::of(scene.world());
  q.take_counts();
  bool found = true;
  for (auto _ : state) {
    const auto spot = me->_cover_spot(threat, 32.0f, fire);
    found = found && spot.has_value();
    benchmark::DoNotOptimize(spot);
  }
  const MindQueries::Counts counts = q.take_counts();
  const double runs = double(state.iterations());
  state.counters["rays"] = double(counts[size_t(MindQueries::Kind::RAY)].total) / runs;
  state.counters["paths"] = double(counts[size_t(MindQueries::Kind::PATH)].total) / runs;
  state.counters["found"] = found ? 1 : 0;
  state.SetLabel(std::string(fire ? "firing" : "hiding") + (state.range(1) == 0 ? ", 15 m" : ", tower deck"));
}
BENCHMARK(BM_CoverSearch)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);
