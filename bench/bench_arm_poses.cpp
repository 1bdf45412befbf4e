// BM_ArmPoseEntry: the entry text of the AK-74's built-in pose, the key by which the ARM POSES
// screen compares two poses after every change.
#include <benchmark/benchmark.h>

#include "game/player/arm_poses.h"

namespace {

void BM_ArmPoseEntry(benchmark::State& state) {
  const ArmPose& pose = *ArmPoses::find(Gun::AK74);
  for (auto _ : state) {
    std::string text = ArmPoses::entry("AK-74", pose);
    benchmark::DoNotOptimize(text);
  }
}

}  // namespace

BENCHMARK(BM_ArmPoseEntry)->Unit(benchmark::kMicrosecond);
