#include <benchmark/benchmark.h>

#include <vector>

#include "platform/math/math_util.h"
#include "platform/nav/nav_map.h"
#include "platform/random/rng.h"

namespace {
constexpr float kHalf = 23.0f;  // m, half side of the hall
constexpr float kWallHeight = 7.0f;

// The 46 m x 46 m hall: floor, four walls and 60 boxes of mixed sizes, some turned, some low
// enough to stand on.
NavGeometry hall() {
  NavGeometry g;
  g.add_box(Transform3D({0, -0.25f, 0}), {kHalf, 0.25f, kHalf});
  for (int side = 0; side < 4; ++side) {
    const float s = side % 2 ? 1.0f : -1.0f;
    const glm::vec3 centre = side < 2 ? glm::vec3(s * (kHalf + 0.25f), kWallHeight / 2, 0)
                                      : glm::vec3(0, kWallHeight / 2, s * (kHalf + 0.25f));
    const glm::vec3 half = side < 2 ? glm::vec3(0.25f, kWallHeight / 2, kHalf + 0.5f)
                                    : glm::vec3(kHalf + 0.5f, kWallHeight / 2, 0.25f);
    g.add_box(Transform3D(centre), half);
  }
  Rng rng(46);
  for (int i = 0; i < 60; ++i) {
    const glm::vec3 size(rng.randf_range(0.6f, 4.0f), rng.randf_range(0.5f, 3.0f),
                         rng.randf_range(0.6f, 4.0f));
    const glm::vec3 at(rng.randf_range(-20, 20), size.y / 2, rng.randf_range(-20, 20));
    const float yaw = rng.randf() < 0.3f ? rng.randf_range(0, kPi) : 0.0f;
    g.add_box(Transform3D(Basis::from_axis_angle({0, 1, 0}, yaw), at), size / 2.0f);
  }
  return g;
}

NavBakeSettings with_radius(float r) {
  NavBakeSettings s;
  s.agent_radius = r;
  return s;
}
}  // namespace

// Both maps of the hall, walking (0.4 m) and wide (1.0 m), baked one after the other.
static void BM_BakeHall(benchmark::State& state) {
  const NavGeometry geometry = hall();
  NavMap walk, wide;
  for (auto _ : state) {
    benchmark::DoNotOptimize(walk.bake(geometry, with_radius(0.4f)));
    benchmark::DoNotOptimize(wide.bake(geometry, with_radius(1.0f)));
  }
  state.counters["walk_polys"] = walk.polygon_count();
  state.counters["wide_polys"] = wide.polygon_count();
}
BENCHMARK(BM_BakeHall)->Unit(benchmark::kMillisecond)->UseRealTime();

// Paths from the hall's west third to its east third, between random points of the mesh.
static void BM_PathQueries(benchmark::State& state) {
  NavMap map;
  if (!map.bake(hall(), with_radius(0.4f)).empty()) {
    state.SkipWithError("bake failed");
    return;
  }
  Rng rng(7);
  auto draw_side = [&](float sign) {
    for (;;) {
      const glm::vec3 p = map.random_point(rng);
      if (sign * p.x > 8.0f && p.y < 0.2f) return p;
    }
  };
  const int count = int(state.range(0));
  std::vector<glm::vec3> from, to;
  for (int i = 0; i < count; ++i) {
    from.push_back(draw_side(-1));
    to.push_back(draw_side(1));
  }
  std::vector<glm::vec3> path;
  size_t corners = 0;
  for (auto _ : state) {
    corners = 0;
    for (int i = 0; i < count; ++i) {
      map.path(from[size_t(i)], to[size_t(i)], path);
      corners += path.size();
    }
    benchmark::DoNotOptimize(corners);
  }
  state.counters["corners_per_path"] = double(corners) / count;
}
BENCHMARK(BM_PathQueries)->Arg(1000)->Unit(benchmark::kMillisecond);
