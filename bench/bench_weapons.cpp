#include <benchmark/benchmark.h>

#include "game/weapons/guns.h"
#include "platform/scene/spatial_node.h"

// One `weapon` of a fitted build already in the cache: the key loop and one lookup.
static void BM_WeaponRecord(benchmark::State& state) {
  const GunBuild build{{"mag", "ext"}, {"barrel", "short"}, {"muzzle", "supp"}};
  Guns::weapon(1, build);
  for (auto _ : state) benchmark::DoNotOptimize(&Guns::weapon(1, build));
}
BENCHMARK(BM_WeaponRecord);

// One model of a gun with hands after the first, whose block meshes and look are cached.
static void BM_BuildModel(benchmark::State& state, int gun) {
  const WeaponRecord& w = Guns::weapon(gun);
  Guns::build_model(w, true);
  for (auto _ : state) {
    auto model = Guns::build_model(w, true);
    benchmark::DoNotOptimize(model.get());
  }
}
BENCHMARK_CAPTURE(BM_BuildModel, AK, 4)->Unit(benchmark::kMicrosecond);
