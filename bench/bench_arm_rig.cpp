// The first-person arm rig's frame.
//
// BM_ArmRig/0: one frame of the Pistol's built-in pose half aimed: the blend of its hip and aimed
// records, the 34 hand pieces and both arms. BM_ArmRig/1: one frame of the katana on the hold
// table at 60 frames a second: both hands eased on their hilt markers from their cached contact
// fits, each with its 24-turn elbow search. BM_ArmRig/2: one frame of the pose rig laying the
// Pistol from its handles: the stance read from the handles and both hands laid by it.
//
// BM_ArmFit/0 and /1: one contact fit of the right hand on the Pistol and on the katana, with
// the rest of its frame (the left hand waits its turn with its hold's named joints).
#include <benchmark/benchmark.h>

#include "game/core/weapon_record.h"
#include "game/player/arm_pose_editor.h"
#include "game/player/arm_poses.h"
#include "game/player/view_arms.h"
#include "game/weapons/guns.h"
#include "game/weapons/melee.h"
#include "platform/scene/scene.h"

namespace {

// Frames after which both hands of a still model have been fitted.
constexpr int WARM_FRAMES = 40;

void pose_rig(benchmark::State& state) {
  Scene scene;
  auto made = ArmPoseEditor::scene();
  made->set_gun(int(Gun::PISTOL));
  ArmPoseEditor* rig = scene.root()->add_child(std::move(made));
  rig->frame_update(1.0 / 60.0);
  for (auto _ : state) {
    rig->frame_update(1.0 / 60.0);
    benchmark::DoNotOptimize(rig->_arms->laid(0).elbow);
  }
}

void BM_ArmRig(benchmark::State& state) {
  if (state.range(0) == 2) {
    pose_rig(state);
    return;
  }
  const bool katana = state.range(0) == 1;
  SpatialNode root("Root");
  auto* rig = root.make_child<ViewArms>();
  SpatialNode* model = nullptr;
  const ArmPose* pose = nullptr;
  std::string name = "Katana";
  if (katana) {
    model = root.add_child(Melee::build_model(0, true));
    model->set_transform(Melee::idle(Melee::IDLE_ARMS));
  } else {
    const WeaponRecord& w = Guns::weapon(int(Gun::PISTOL));
    model = root.add_child(Guns::build_model(w, true));
    model->set_position(w.hip.value_or(WeaponRecord::DEFAULT_HIP));
    pose = ArmPoses::find(Gun::PISTOL);
    name = w.name;
  }
  const float aim = katana ? 0.0f : 0.5f;
  // Past the first fits of both hands, so the frame reuses them.
  for (int f = 0; f < WARM_FRAMES; ++f) rig->pose(model, 0.0f, 1.0f, aim, name, pose);
  for (auto _ : state) {
    rig->pose(model, 0.0f, 1.0f / 60.0f, aim, name, pose);
    benchmark::DoNotOptimize(rig->laid(0).elbow);
  }
}

void BM_ArmFit(benchmark::State& state) {
  const bool katana = state.range(0) == 1;
  SpatialNode root("Root");
  auto* rig = root.make_child<ViewArms>();
  SpatialNode* model = nullptr;
  std::string name = "Katana";
  if (katana) {
    model = root.add_child(Melee::build_model(0, true));
    model->set_transform(Melee::idle(Melee::IDLE_ARMS));
  } else {
    const WeaponRecord& w = Guns::weapon(int(Gun::PISTOL));
    model = root.add_child(Guns::build_model(w, true));
    model->set_transform(Transform3D(Basis::from_euler({0.0f, w.hip_turn.value_or(0.0f), 0.0f}),
                                     w.hip.value_or(WeaponRecord::DEFAULT_HIP)));
    name = w.name;
  }
  for (int f = 0; f < WARM_FRAMES; ++f) rig->pose(model, 0.0f, 1.0f, 0.0f, name, nullptr);
  for (auto _ : state) {
    rig->forget_fits();
    rig->pose(model, 0.0f, 1.0f, 0.0f, name, nullptr);
    benchmark::DoNotOptimize(rig->laid(0).joints);
  }
  if (rig->fit_stats(0).fits < 1) state.SkipWithError("the right hand never fitted");
}

}  // namespace

BENCHMARK(BM_ArmFit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ArmRig)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
