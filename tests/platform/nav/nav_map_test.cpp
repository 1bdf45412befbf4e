#include "platform/nav/nav_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/math/math_util.h"
#include "platform/nav/nav_service.h"
#include "platform/random/rng.h"
#include "platform/scene/handle.h"
#include "platform/scene/world3d.h"

namespace {
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A floor slab of `size_x` by `size_z` whose top is at y = 0, centred on (cx, cz).
void add_floor(NavGeometry& g, float size_x, float size_z, float cx = 0.0f, float cz = 0.0f) {
  ASSERT_EQ(g.add_box(Transform3D({cx, -0.25f, cz}), {size_x / 2, 0.25f, size_z / 2}), "");
}

// A box standing on the floor.
void add_block(NavGeometry& g, const glm::vec3& centre_xz, const glm::vec3& size) {
  ASSERT_EQ(g.add_box(Transform3D({centre_xz.x, size.y / 2, centre_xz.z}), size / 2.0f), "");
}

NavBakeSettings with_radius(float r) {
  NavBakeSettings s;
  s.agent_radius = r;
  return s;
}

float horizontal_distance(const glm::vec3& a, const glm::vec3& b) {
  return glm::length(horizontal(a - b));
}

float path_length(const std::vector<glm::vec3>& path) {
  float sum = 0.0f;
  for (size_t i = 1; i < path.size(); ++i) sum += glm::distance(path[i - 1], path[i]);
  return sum;
}

// The 20 x 20 m floor with a 4 x 4 m block, 2 m high, in its middle.
NavGeometry block_room() {
  NavGeometry g;
  add_floor(g, 20, 20);
  add_block(g, {0, 0, 0}, {4, 2, 4});
  return g;
}
}  // namespace

TEST(NavMap, EmptyMapAnswersWithoutCrashing) {
  NavMap map;
  EXPECT_EQ(map.update_count(), 0u);
  EXPECT_FALSE(map.has_mesh());
  EXPECT_TRUE(map.path({0, 0, 0}, {5, 0, 5}).empty());
  EXPECT_EQ(map.closest_point({1, 2, 3}), glm::vec3(1, 2, 3));
  Rng rng(7);
  EXPECT_EQ(map.random_point(rng), glm::vec3(0.0f));
}

TEST(NavMap, CounterRisesWhenABakeLands) {
  NavMap map;
  const NavGeometry room = block_room();
  ASSERT_EQ(map.bake(room, {}), "");
  EXPECT_EQ(map.update_count(), 1u);
  EXPECT_TRUE(map.has_mesh());
  ASSERT_EQ(map.bake(room, with_radius(1.0f)), "");
  EXPECT_EQ(map.update_count(), 2u);
  EXPECT_EQ(map.settings().agent_radius, 1.0f);

  // A refused bake keeps the mesh in place and the counter where it was.
  const int polygons = map.polygon_count();
  EXPECT_NE(map.bake(room, with_radius(kNan)), "");
  EXPECT_NE(map.bake(room, with_radius(-1.0f)), "");
  for (const glm::vec3 half : {glm::vec3(2000, 1, 2000), glm::vec3(1e30f, 1, 1), glm::vec3(1, 600, 1)}) {
    NavGeometry huge;
    ASSERT_EQ(huge.add_box(Transform3D(), half), "");
    EXPECT_NE(map.bake(huge, {}), "") << half.x << " x " << half.y;
  }
  EXPECT_EQ(map.update_count(), 2u);
  EXPECT_EQ(map.polygon_count(), polygons);

  // Nothing to stand on lands as an empty mesh.
  ASSERT_EQ(map.bake(NavGeometry(), {}), "");
  EXPECT_EQ(map.update_count(), 3u);
  EXPECT_FALSE(map.has_mesh());
  EXPECT_TRUE(map.path({0, 0, 0}, {5, 0, 5}).empty());
}

TEST(NavMap, PathGoesAroundABox) {
  NavMap map;
  ASSERT_EQ(map.bake(block_room(), {}), "");
  const glm::vec3 from{-6, 0, 0.3f}, to{6, 0, -0.2f};
  const std::vector<glm::vec3> path = map.path(from, to);
  ASSERT_GE(path.size(), 3u);
  EXPECT_LT(glm::distance(path.front(), from), 0.15f);
  EXPECT_LT(glm::distance(path.back(), to), 0.15f);
  // No stretch of the path comes nearer the block than the agent radius, less a voxel.
  const float keep = 2.0f + 0.4f - 0.12f;
  for (size_t i = 1; i < path.size(); ++i) {
    for (int k = 0; k <= 50; ++k) {
      const glm::vec3 p = glm::mix(path[i - 1], path[i], float(k) / 50.0f);
      EXPECT_FALSE(std::fabs(p.x) < keep && std::fabs(p.z) < keep)
          << "segment " << i << " at " << p.x << "," << p.z;
    }
  }
  EXPECT_GT(path_length(path), 12.5f);
  EXPECT_LT(path_length(path), 14.5f);
}

TEST(NavMap, StepsUpToTheClimbAreWalkedAndHigherOnesAreNot) {
  struct Case {
    float step_m;
    bool walkable;
  };
  for (const Case c : {Case{0.1f, true}, Case{0.15f, true}, Case{0.3f, false}, Case{0.5f, false}}) {
    NavGeometry g;
    add_floor(g, 16, 10);
    add_block(g, {4, 0, 0}, {5, c.step_m, 5});
    NavMap map;
    ASSERT_EQ(map.bake(g, {}), "");
    const glm::vec3 top{4, c.step_m, 0};
    const std::vector<glm::vec3> path = map.path({-5, 0, 0}, top);
    ASSERT_FALSE(path.empty()) << c.step_m;
    if (c.walkable) {
      // Heights are good to a voxel: a step of one cell may read as the floor.
      EXPECT_LT(horizontal_distance(path.back(), top), 0.05f) << c.step_m;
      EXPECT_NEAR(path.back().y, c.step_m, 0.11f) << c.step_m;
    } else {
      // The path stops on the floor short of the step.
      EXPECT_LT(path.back().y, 0.1f) << c.step_m;
      EXPECT_GT(horizontal_distance(path.back(), top), 2.0f) << c.step_m;
      // The step's top is still mesh of its own: its closest point is up there.
      EXPECT_NEAR(map.closest_point(top + glm::vec3(0, 0.5f, 0)).y, c.step_m, 0.1f) << c.step_m;
    }
  }
}

TEST(NavMap, RampsWalkableUpToTheSteepestSlope) {
  for (const float slope_deg : {20.0f, 45.0f}) {
    NavGeometry g;
    add_floor(g, 24, 10);
    // A ramp 10 m long rising along +x from x = -2, onto a landing 1 m below its top.
    const float a = deg_to_rad(slope_deg);
    const float rise = 10.0f * std::sin(a), run = 10.0f * std::cos(a);
    const Transform3D ramp(
        Basis::from_axis_angle({0, 0, 1}, a),
        glm::vec3(-2 + run / 2, rise / 2, 0) - 0.15f * glm::vec3(-std::sin(a), std::cos(a), 0));
    ASSERT_EQ(g.add_box(ramp, {5, 0.15f, 2}), "");
    ASSERT_EQ(g.add_box(Transform3D({-2 + run + 1.5f, rise / 2, 0}), {1.5f, rise / 2, 2}), "");
    NavMap map;
    ASSERT_EQ(map.bake(g, {}), "");
    const glm::vec3 landing{-2 + run + 1.5f, rise, 0};
    const std::vector<glm::vec3> path = map.path({-8, 0, 0}, landing);
    ASSERT_FALSE(path.empty());
    const bool reached = glm::distance(path.back(), landing) < 0.2f;
    EXPECT_EQ(reached, slope_deg < 35.0f) << slope_deg << " degrees";
  }
}

TEST(NavMap, ClosestPointFromAnywhere) {
  NavMap map;
  ASSERT_EQ(map.bake(block_room(), {}), "");
  struct Case {
    glm::vec3 from;
    glm::vec3 expected;
  };
  const float edge = 10.0f - 0.4f;
  const Case cases[] = {
      {{5, 0.02f, 5}, {5, 0, 5}},    // on the floor
      {{7, 6, -7}, {7, 0, -7}},      // in mid-air above the floor
      {{7, -9, 4}, {7, 0, 4}},       // far below it
      {{40, 0, 3}, {edge, 0, 3}},    // off the side: the floor's edge
      {{3000, 0, 0}, {edge, 0, 0}},  // much farther than any search box
  };
  for (const Case& c : cases) {
    const glm::vec3 p = map.closest_point(c.from);
    EXPECT_LT(glm::distance(p, c.expected), 0.12f)
        << c.from.x << "," << c.from.y << "," << c.from.z << " gave " << p.x << "," << p.y << "," << p.z;
  }
  // Absurdly far but finite: somewhere along the nearest edge (the whole edge is equally far).
  const glm::vec3 far = map.closest_point({1e30f, 0, 0});
  EXPECT_NEAR(far.x, edge, 0.12f);
  EXPECT_NEAR(far.y, 0.0f, 0.05f);
}

TEST(NavMap, NonFinitePointsGiveNoPathAndComeBack) {
  NavMap map;
  ASSERT_EQ(map.bake(block_room(), {}), "");
  const glm::vec3 good{-6, 0, 0};
  for (const glm::vec3 bad : {glm::vec3(kNan, 0, 0), glm::vec3(0, kInf, 0), glm::vec3(0, 0, -kInf)}) {
    EXPECT_TRUE(map.path(bad, good).empty());
    EXPECT_TRUE(map.path(good, bad).empty());
    const glm::vec3 back = map.closest_point(bad);
    EXPECT_EQ(std::isnan(back.x), std::isnan(bad.x));
    EXPECT_EQ(back.y, bad.y);
    EXPECT_EQ(back.z, bad.z);
  }
}

TEST(NavMap, NarrowCorridorPassesOnlyTheSmallerAgent) {
  // Two rooms joined through a wall 2 m thick by a corridor 1.4 m wide.
  NavGeometry g;
  add_floor(g, 20, 8);
  add_block(g, {0, 0, -2.35f}, {2, 3, 3.3f});
  add_block(g, {0, 0, 2.35f}, {2, 3, 3.3f});
  const glm::vec3 from{-6, 0, 0}, to{6, 0, 1};
  for (const float radius : {0.4f, 1.0f}) {
    NavMap map;
    ASSERT_EQ(map.bake(g, with_radius(radius)), "");
    const std::vector<glm::vec3> path = map.path(from, to);
    ASSERT_FALSE(path.empty()) << radius;
    const bool through = glm::distance(path.back(), to) < 0.15f;
    EXPECT_EQ(through, radius < 0.7f) << "radius " << radius;
    if (!through) {
      EXPECT_LT(path.back().x, -1.0f) << "stays in the first room";
    }
  }
}

TEST(NavMap, RandomPointsLieEvenlyOnTheMesh) {
  // 20 m wide: more than one tile, cut unevenly, so drawing tiles first would show.
  NavGeometry g;
  add_floor(g, 20, 6);
  add_block(g, {5, 0, 0}, {1, 2, 1});  // too narrow to leave walkable ground on top
  NavMap map;
  ASSERT_EQ(map.bake(g, {}), "");
  Rng rng(2024);
  constexpr int kDraws = 4000;
  int left = 0;
  for (int i = 0; i < kDraws; ++i) {
    const glm::vec3 p = map.random_point(rng);
    ASSERT_LT(glm::distance(map.closest_point(p), p), 0.02f) << p.x << "," << p.y << "," << p.z;
    EXPECT_NEAR(p.y, 0.0f, 0.06f);
    EXPECT_LE(std::fabs(p.x), 9.65f);
    EXPECT_LE(std::fabs(p.z), 2.65f);
    EXPECT_FALSE(std::fabs(p.x - 5) < 0.8f && std::fabs(p.z) < 0.8f) << "inside the block";
    left += p.x < 0 ? 1 : 0;
  }
  // The left half has no block: it holds a little more than half the area.
  const float left_share = 9.6f * 5.2f / map.area();
  EXPECT_NEAR(float(left) / kDraws, left_share, 0.03f);

  // A seed gives the same points, whatever other maps draw in between.
  NavMap other;
  ASSERT_EQ(other.bake(block_room(), {}), "");
  Rng a(99), b(99), noise(5);
  for (int i = 0; i < 20; ++i) {
    other.random_point(noise);
    EXPECT_EQ(map.random_point(a), map.random_point(b));
  }
}

TEST(NavService, HoldsTheWorldsMapAndFreedMapsReadAsGone) {
  World3D world;
  NavMap& map = world.service<NavService>().map();
  EXPECT_EQ(&world.service<NavService>().map(), &map);
  EXPECT_EQ(map.update_count(), 0u);

  auto wide = std::make_unique<NavMap>();
  const Handle<NavMap> handle(wide.get());
  ASSERT_EQ(handle->bake(block_room(), with_radius(1.0f)), "");
  EXPECT_EQ(handle->update_count(), 1u);
  EXPECT_EQ(map.update_count(), 0u);
  wide.reset();
  EXPECT_FALSE(handle);
}
