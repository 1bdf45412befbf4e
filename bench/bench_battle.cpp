// BM_BattleRules/40: one rules tick of a point battle with 20 fighters against 20, all standing
// round the point (counting, team labels, capture, out timers, end tests).
// BM_BattleFrame/40: one frame of the battle's own updates with those 40 in the setup: the free
// camera, the point marker and a full battle log.
// BM_BattleFrameFollowed/40: the same frame in the fight, following a fighter with the fight HUD
// and the info panel shown.
// BM_SquadDirector/20: one team's orders of one second, 20 against 20 standing in two lines 28 m
// apart across the point, with every other red seeing a blue (shared sight to the rest), the
// bound clock running and the halves handing over.
#include <benchmark/benchmark.h>

#include <memory>

#include "battle_session.h"
#include "game/ai/zemro_eye.h"
#include "game/core/game.h"
#include "game/core/sfx.h"
#include "game/modes/battle.h"
#include "game/ragdoll/active_ragdoll.h"
#include "game/shell/game_views.h"
#include "game/shell/main.h"
#include "platform/scene/scene.h"
#include "platform/ui/control.h"
#include "platform/ui/ui_root.h"

namespace {

constexpr float TICK = 1.0f / 120.0f;

/// A battle session with `n` fighters, half of each team, on a ring round the point.
struct BattleBench {
  Scene scene;
  Battle* battle = nullptr;

  explicit BattleBench(int n) {
    battle = battle_session::open(scene);
    for (int i = 0; i < n; ++i) {
      battle->_pick_team(i % 2);
      const float a = 6.2831853f * float(i) / float(n);
      const float r = 2.0f + float(i % 3) * 1.5f;
      battle->_try_place(battle->point() + glm::vec3(std::cos(a) * r, 0.0f, std::sin(a) * r));
    }
    scene.step_many(10);
  }
  ~BattleBench() { Main::battle_mode = false; }
};

void BM_BattleRules(benchmark::State& state) {
  BattleBench b(int(state.range(0)));
  b.battle->_start_fight();
  if (b.battle->phase() != Battle::Phase::FIGHT) {
    state.SkipWithError("the fight did not start");
    return;
  }
  for (auto _ : state) b.battle->_rules_tick(TICK);
  state.counters["fit"] = double(b.battle->fit()[0].size() + b.battle->fit()[1].size());
}
BENCHMARK(BM_BattleRules)->Arg(40)->Unit(benchmark::kMicrosecond);

void BM_BattleFrame(benchmark::State& state) {
  BattleBench b(int(state.range(0)));
  b.battle->set_control(0.4f);
  for (auto _ : state) {
    for (int i = 0; i < 7; ++i) Game::get().log_event("A line of the battle log");
    b.battle->_frame(1.0f / 60.0f);
  }
}
BENCHMARK(BM_BattleFrame)->Arg(40)->Unit(benchmark::kMicrosecond);

void BM_BattleFrameFollowed(benchmark::State& state) {
  BattleBench b(int(state.range(0)));
  b.battle->_start_fight();
  b.battle->_follow_next(1);
  b.scene.step();
  if (!b.battle->follow() || !b.battle->fight_hud()->is_visible()) {
    state.SkipWithError("nobody followed");
    return;
  }
  for (auto _ : state) {
    for (int i = 0; i < 7; ++i) Game::get().log_event("A line of the battle log");
    b.battle->_frame(1.0f / 60.0f);
  }
}
BENCHMARK(BM_BattleFrameFollowed)->Arg(40)->Unit(benchmark::kMicrosecond);

void BM_SquadDirector(benchmark::State& state) {
  BattleBench b(0);
  const int per_team = int(state.range(0));
  for (int team = 0; team < 2; ++team) {
    b.battle->_pick_team(team);
    for (int i = 0; i < per_team; ++i)
      b.battle->_try_place({team == 0 ? -12.5f : 15.5f, 0.0f, -9.5f + float(i)});
  }
  b.scene.step_many(10);
  b.battle->_start_fight();
  const std::vector<ActiveRagdoll*> z = b.battle->zemros();
  for (ActiveRagdoll* r : z) r->ai_enabled = false;
  b.battle->_rules_tick(TICK);  // counts this tick's fit fighters
  for (int i = 0; i < per_team; i += 2) {
    ActiveRagdoll* red = z[size_t(i)];
    red->set_walk_target(Handle<SpatialNode>(z[size_t(per_team + i)]->eye.get()));
    red->_see_target(true);
  }
  if (b.battle->fit()[0].size() != size_t(per_team) || b.battle->fit()[1].size() != size_t(per_team)) {
    state.SkipWithError("not every fighter stands");
    return;
  }
  for (auto _ : state) b.battle->_direct(0);
  state.counters["flank_sent"] = b.battle->flank_at(0).has_value();
}
BENCHMARK(BM_SquadDirector)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace
