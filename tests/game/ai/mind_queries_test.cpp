// The minds' query helper: it hands sound queries to the physics world and the navigation map,
// refuses those whose points are not finite, and counts both per kind and per tick.
#include "game/ai/mind_queries.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "platform/math/math_util.h"
#include "platform/nav/nav_map.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/sphere_shape.h"
#include "platform/physics/static_body.h"
#include "platform/scene/scene.h"

namespace {
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();
using Kind = MindQueries::Kind;

// A 2 m wall across the x axis at z = 0, on the arena's layer.
struct WallScene {
  // Must stay declared before q: members are initialised in declaration order, and q is looked up
  // from this scene's world.
  Scene scene;
  MindQueries& q;
  WallScene() : q(MindQueries::of(scene.world())) {
    auto wall = std::make_unique<StaticBody>("Wall");
    wall->set_collision_layer(Layers::WORLD);
    // The size is given as full extents, so with its centre at y = 1 the wall spans y 0 to 2 and
    // its faces lie at z = -0.25 and 0.25.
    wall->make_child<CollisionShape>(std::make_shared<BoxShape>(glm::vec3(4, 2, 0.5f)));
    wall->set_position({0, 1, 0});
    scene.root()->add_child(std::move(wall));
    scene.step();
    // Drops whatever has been counted so far, so each test's totals start from zero.
    q.take_counts();
  }
  // The result refers into c, so c must outlive its use.
  const MindQueries::Count& of(const MindQueries::Counts& c, Kind k) { return c[size_t(k)]; }
};
}  // namespace

TEST(MindQueries, RaysSeeTheWorldAndRefuseWhatIsNotAPoint) {
  WallScene s;
  EXPECT_FALSE(s.q.ray_clear({0, 1, -3}, {0, 1, 3}));
  EXPECT_TRUE(s.q.ray_clear({0, 3, -3}, {0, 3, 3})) << "over the wall";
  EXPECT_TRUE(s.q.ray_clear({0, 1, -3}, {0, 1, 3}, Layers::RAGDOLL)) << "the wall is not on that layer";
  RayQuery ray;
  ray.from = {0, 1, -3};
  ray.to = {0, 1, 3};
  RayHit hit;
  ASSERT_TRUE(s.q.intersect_ray(ray, hit));
  // Coming from z = -3, the ray meets the near face, half the 0.5 m depth before the centre.
  EXPECT_NEAR(hit.position.z, -0.25f, 1e-3f);

  // Not a point: refused, never clear, no hit.
  EXPECT_FALSE(s.q.ray_clear({0, 3, -3}, glm::vec3(INF)));
  ray.to = glm::vec3(NaN);
  EXPECT_FALSE(s.q.intersect_ray(ray, hit));
  // The same hit was filled by the ray above, so a refused query has to reset it as well as return
  // false.
  EXPECT_FALSE(hit);
  const SphereShape ball(0.2f);
  ShapeQuery cast;
  cast.shape = &ball;
  cast.transform = Transform3D(Basis(), {0, 1, -3});
  // Safe is a fraction of the motion: the ball touches the face at about z = -0.45, some 2.55 m
  // into the 6 m.
  EXPECT_LT(s.q.cast_motion(cast, {0, 0, 6}).safe, 1.0f);
  EXPECT_EQ(s.q.cast_motion(cast, {NaN, 0, 0}).safe, 0.0f);
  std::vector<ShapeHit> hits;
  // Finding nothing is still a sound query: this one adds to the total, not to the refusals.
  EXPECT_EQ(s.q.intersect_shape(cast, hits), 0);
  cast.transform.origin = {0, 1, 0};
  EXPECT_EQ(s.q.intersect_shape(cast, hits), 1);
  cast.transform.origin.x = INF;
  EXPECT_EQ(s.q.intersect_shape(cast, hits), 0);

  const MindQueries::Counts c = s.q.take_counts();
  // Refused queries stay out of the total: three ray_clear calls and one intersect_ray ran, while
  // the INF and NaN ends were turned away.
  EXPECT_EQ(s.of(c, Kind::RAY).total, 4u);
  EXPECT_EQ(s.of(c, Kind::RAY).refused, 2u);
  EXPECT_EQ(s.of(c, Kind::CAST).total, 1u);
  EXPECT_EQ(s.of(c, Kind::CAST).refused, 1u);
  EXPECT_EQ(s.of(c, Kind::SHAPE).total, 2u);
  EXPECT_EQ(s.of(c, Kind::SHAPE).refused, 1u);
}

TEST(MindQueries, NavigationQueriesRefuseWhatIsNotAPoint) {
  WallScene s;
  NavMap unbaked;
  // Starts with a point in it so that the empty result proves the query clears old contents.
  std::vector<glm::vec3> path{{1, 2, 3}};
  s.q.path(unbaked, {0, 0, 0}, {1, 0, 0}, path);
  EXPECT_TRUE(path.empty());
  EXPECT_FALSE(is_finite(s.q.closest_point(unbaked, {1, 0, 0}))) << "a map without a mesh has no point";
  s.q.path(unbaked, {0, 0, 0}, glm::vec3(NaN), path);
  EXPECT_FALSE(is_finite(s.q.closest_point(unbaked, glm::vec3(INF))));
  const MindQueries::Counts c = s.q.take_counts();
  // Both closest-point answers above are non-finite, so only the counts tell an unbaked map from a
  // refused point.
  EXPECT_EQ(s.of(c, Kind::PATH).total, 1u);
  EXPECT_EQ(s.of(c, Kind::PATH).refused, 1u);
  EXPECT_EQ(s.of(c, Kind::CLOSEST).total, 1u);
  EXPECT_EQ(s.of(c, Kind::CLOSEST).refused, 1u);
}

TEST(MindQueries, CountsKeepTheBusiestTickUntilTaken) {
  WallScene s;
  for (int i = 0; i < 3; ++i) s.q.ray_clear({0, 1, -3}, {0, 1, 3});
  s.scene.step();
  s.q.ray_clear({0, 1, -3}, {0, 1, 3});
  s.scene.step();
  MindQueries::Counts c = s.q.take_counts();
  EXPECT_EQ(s.of(c, Kind::RAY).total, 4u);
  // The ticks held 3 rays and then 1, so the peak is 3 although the total is 4.
  EXPECT_EQ(s.of(c, Kind::RAY).max_tick, 3u);
  // A fresh start, and a tick under way counts at once.
  for (int i = 0; i < 2; ++i) s.q.ray_clear({0, 1, -3}, {0, 1, 3});
  c = s.q.take_counts();
  EXPECT_EQ(s.of(c, Kind::RAY).total, 2u);
  // No step has closed this tick, so its 2 rays must already be in the peak, and the earlier 3
  // must be gone.
  EXPECT_EQ(s.of(c, Kind::RAY).max_tick, 2u);
  EXPECT_EQ(s.of(s.q.take_counts(), Kind::RAY).total, 0u);
}
