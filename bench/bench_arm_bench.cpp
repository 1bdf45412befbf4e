// The arm-pose screen's picking: what lies under the pointer among the seven handles, the
// gizmo's centre, its three arrows and three rings of 48 segments, as one pointer event asks.
#include <benchmark/benchmark.h>

#include "game/player/arm_presets.h"
#include "game/player/arms_bench.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui_root.h"

static void BM_ArmPosesPick(benchmark::State& state) {
  ArmPresets::_loaded = true;  // no store of the user's own
  Scene scene;
  UiRoot::of(scene).set_window_size({1280, 720});
  auto* bench = scene.root()->make_child<ArmsBench>();
  bench->open_on(0);
  scene.step();
  // Beside the gizmo's centre, so that every part is measured against the pointer.
  const glm::vec2 at = bench->handle_at(bench->selected()).value_or(glm::vec2(640, 360)) + glm::vec2(30, 20);
  for (auto _ : state) benchmark::DoNotOptimize(bench->_pick(at, false));
}
BENCHMARK(BM_ArmPosesPick)->Unit(benchmark::kMicrosecond);

// One history step on the screen: a pad step on the selected handle and the commit at the pad's
// release (the pose's entry text and its comparison with the last one). Each pass moves the
// hand back and forth, so every commit finds a change.
static void BM_ArmPosesCommit(benchmark::State& state) {
  ArmPresets::_loaded = true;  // no store of the user's own
  Scene scene;
  UiRoot::of(scene).set_window_size({1280, 720});
  auto* bench = scene.root()->make_child<ArmsBench>();
  bench->open_on(0);
  scene.step();
  bench->mode = ArmsBench::Mode::MOVE;
  int sign = 1;
  for (auto _ : state) {
    bench->_nudge_down(0, sign);
    bench->_nudge_up();
    sign = -sign;
  }
  benchmark::DoNotOptimize(bench->can_undo());
}
BENCHMARK(BM_ArmPosesCommit)->Unit(benchmark::kMicrosecond);
