// The body where the ground is not flat and where blows are large, simulated at the 120 Hz tick
// on a small arena like the hall's: a floor slab 1 m thick, a 30 degree ramp up to a 3 m
// platform, a 0.7 m pillar and a long wall. The arena's colliders are built as the hall builds
// its own (layer 1, mask 0). Every scenario prints its figures per seed and case.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "game/core/game.h"
#include "game/ragdoll/active_ragdoll.h"
#include "platform/math/basis.h"
#include "platform/math/math_util.h"
#include "platform/physics/box_shape.h"
#include "platform/physics/collision_shape.h"
#include "platform/physics/rigid_body.h"
#include "platform/physics/static_body.h"
#include "platform/scene/scene.h"

namespace {

using S = RagdollBody::State;
constexpr int SEEDS = 3;
constexpr int TICKS = 120;

// The ramp rises from its foot at (0, 0, 0) toward -Z to (0, 3, -RAMP_RUN), where the platform
// begins; 30 degrees.
constexpr float RAMP_RUN = 5.196f;
constexpr float RAMP_WIDTH = 1.4f;
const glm::vec3 RAMP_FOOT(0, 0, 0), RAMP_TOP(0, 3, -RAMP_RUN);
// The pillar and the wall stand well off to the side of the ramp.
const glm::vec3 PILLAR(12, 0, 0);
constexpr float WALL_Z = -20.0f;

struct Arena {
  Scene scene;
  explicit Arena(int seed) {
    Game::get().reset();
    Game::get().test_seed = seed;
    box({0, -0.5f, 0}, {80, 1, 80});                   // the floor slab
    box({0, 1.5f, -RAMP_RUN - 3.0f}, {4, 3, 6});       // the platform
    box({PILLAR.x, 3.5f, PILLAR.z}, {0.7f, 7, 0.7f});  // the pillar
    box({-12, 3.5f, WALL_Z}, {30, 7, 0.5f});           // the wall
    const glm::vec3 along = RAMP_TOP - RAMP_FOOT;      // the ramp, a 0.3 m slab
    const Basis basis = Basis::looking_at(along, {0, 1, 0});
    const glm::vec3 centre = (RAMP_FOOT + RAMP_TOP) * 0.5f - basis.y() * 0.15f;
    box(centre, {RAMP_WIDTH, 0.3f, glm::length(along)})->set_transform(Transform3D(basis, centre));
  }
  StaticBody* box(const glm::vec3& centre, const glm::vec3& size) {
    auto body = std::make_unique<StaticBody>("Box");
    body->set_position(centre);
    body->set_collision_layer(RagdollBody::L_WORLD);
    body->set_collision_mask(0);
    body->make_child<CollisionShape>(std::make_shared<BoxShape>(size));
    return scene.root()->add_child(std::move(body));
  }
  ActiveRagdoll* spawn(const glm::vec3& at, float yaw) {
    auto body = std::make_unique<ActiveRagdoll>();
    body->set_position(at);
    body->set_rotation({0, yaw, 0});
    ActiveRagdoll* b = scene.root()->add_child(std::move(body));
    scene.step_many(TICKS);
    return b;
  }
};

glm::vec3 pelvis(const RagdollBody* b) {
  return b->part(RagdollBody::PELVIS)->global_position();
}
float flat_dist(const glm::vec3& a, const glm::vec3& b) {
  return glm::length(horizontal(a - b));
}
void send(RagdollBody* b, const glm::vec3& goal, float speed) {
  b->set_goal(goal, speed, 0.5f);
}
// Yaw that faces along a horizontal direction (0 faces -Z).
float yaw_to(const glm::vec3& d) {
  return std::atan2(-d.x, -d.z);
}

}  // namespace

TEST(TerrainSim, AnIdleBodyOnTheRampStaysWhereItStandsAtAnyYaw) {
  // Turned from facing up the ramp: sideways either way and at an angle up or down it.
  const float turns[] = {kHalfPi, -kHalfPi, 0.25f * kPi, 0.75f * kPi};
  const glm::vec3 mid = glm::mix(RAMP_FOOT, RAMP_TOP, 0.5f);
  for (float turn : turns) {
    for (int seed = 1; seed <= SEEDS; ++seed) {
      Arena a(seed);
      ActiveRagdoll* b = a.spawn(mid + glm::vec3(0, 0.02f, 0), turn);
      const glm::vec3 start = pelvis(b);
      float drift = 0.0f;
      bool stood = true;
      for (int t = 0; t < 60 * TICKS; ++t) {
        a.scene.step();
        stood = stood && b->state() == S::STAND;
        drift = std::max(drift, flat_dist(pelvis(b), start));
      }
      std::printf("[figures] idle on 30 deg, turned %.2f rad, seed %d: drift %.3f m in 60 s, %s\n", turn,
                  seed, drift, stood ? "stood" : "left STAND");
      EXPECT_TRUE(stood) << "turn " << turn << " seed " << seed;
      EXPECT_LT(drift, 0.3f) << "turn " << turn << " seed " << seed;
    }
  }
}

TEST(TerrainSim, WalkersAndRunnersGoUpAndDownTheRampStanding) {
  // From 3 m before the foot to 2.5 m onto the platform, and back.
  const glm::vec3 below = RAMP_FOOT + glm::vec3(0, 0, 3.0f);
  const glm::vec3 above = RAMP_TOP + glm::vec3(0, 0, -2.5f);
  const float speeds[] = {0.9f, 1.6f, 2.4f};
  for (float speed : speeds) {
    for (bool up : {true, false}) {
      const glm::vec3 from = up ? below : above, to = up ? above : below;
      int arrived = 0;
      for (int seed = 1; seed <= SEEDS; ++seed) {
        Arena a(seed);
        ActiveRagdoll* b = a.spawn(from + glm::vec3(0, 0.02f, 0), yaw_to(to - from));
        send(b, to, speed);
        bool stood = true;
        int t = 0;
        for (; t < 20 * TICKS && b->steering()._has_goal; ++t) {
          a.scene.step();
          stood = stood && b->state() == S::STAND;
        }
        const bool there = !b->steering()._has_goal && flat_dist(pelvis(b), to) < 1.0f;
        std::printf("[figures] ramp %s at %.1f m/s, seed %d: %s in %.2f s, %s\n", up ? "up" : "down", speed,
                    seed, there ? "arrived" : "did not arrive", t / float(TICKS),
                    stood ? "standing" : "fell");
        arrived += there && stood ? 1 : 0;
      }
      EXPECT_EQ(arrived, SEEDS) << (up ? "up" : "down") << " at " << speed << " m/s";
    }
  }
}

TEST(TerrainSim, ABodyGetsRoundAPillarAndGivesUpAtAWall) {
  // Goals 12 m away straight behind the pillar and up to about 11 degrees off that line.
  const float offsets[] = {0.0f, 1.0f, -2.2f};
  for (float off : offsets) {
    for (int seed = 1; seed <= SEEDS; ++seed) {
      Arena a(seed);
      const glm::vec3 start = PILLAR + glm::vec3(0, 0.02f, 6.0f);
      const glm::vec3 goal = PILLAR + glm::vec3(off, 0, -6.0f);
      ActiveRagdoll* b = a.spawn(start, 0.0f);
      send(b, goal, 0.9f);
      int t = 0;
      bool stood = true;
      for (; t < 40 * TICKS && b->steering()._has_goal; ++t) {
        a.scene.step();
        stood = stood && b->state() == S::STAND;
      }
      const bool there = !b->steering()._has_goal && flat_dist(pelvis(b), goal) < 1.0f;
      std::printf("[figures] pillar, goal %.1f m off the line, seed %d: %s in %.2f s\n", off, seed,
                  there ? "arrived" : "did not arrive", t / float(TICKS));
      EXPECT_TRUE(there && stood) << "offset " << off << " seed " << seed;
    }
  }
  // A goal behind the wall, straight across and a little to one side: dropped within 10 s.
  for (float off : {0.0f, 0.6f}) {
    for (int seed = 1; seed <= SEEDS; ++seed) {
      Arena a(seed);
      ActiveRagdoll* b = a.spawn({-12, 0.02f, WALL_Z + 2.5f}, 0.0f);
      send(b, {-12 + off, 0, WALL_Z - 5.0f}, 0.9f);
      int t = 0;
      bool stood = true;
      for (; t < 20 * TICKS && b->steering()._has_goal; ++t) {
        a.scene.step();
        stood = stood && b->state() == S::STAND;
      }
      std::printf("[figures] wall, goal %.1f m off, seed %d: %s after %.2f s\n", off, seed,
                  b->steering()._has_goal ? "still held" : "dropped", t / float(TICKS));
      EXPECT_FALSE(b->steering()._has_goal) << "offset " << off << " seed " << seed;
      EXPECT_LE(t, 10 * TICKS);
      EXPECT_TRUE(stood);
    }
  }
}

TEST(TerrainSim, AHardBlowDrivesNoPartIntoTheFloorOrAWallAndTheBodyStandsAgain) {
  struct Blow {
    int part;
    glm::vec3 impulse;  // N s, the body facing -Z
  };
  const Blow blows[] = {{RagdollBody::R_HAND, {0, 0, 400}},
                        {RagdollBody::R_HAND, {0, -600, 0}},
                        {RagdollBody::L_FOREARM, {0, -600, 0}}};
  for (const Blow& blow : blows) {
    for (int seed = 1; seed <= SEEDS; ++seed) {
      Arena a(seed);
      ActiveRagdoll* b = a.spawn({-10, 0.02f, 10}, 0.0f);
      b->part(blow.part)->apply_central_impulse(blow.impulse);
      // A part's centre lies at least its half thickness above the floor's top (0): 3 cm for a
      // hand. Lower than 5 cm under it, the part is inside the slab.
      float lowest = 1e9f;
      int stood_at = -1;
      for (int t = 0; t < 15 * TICKS && stood_at < 0; ++t) {
        a.scene.step();
        for (const RigidBody* p : b->parts()) lowest = std::min(lowest, p->global_position().y);
        if (t > TICKS / 2 && b->state() == S::STAND) stood_at = t;
      }
      std::printf("[figures] blow %s (%.0f, %.0f, %.0f) N s, seed %d: lowest part %.3f m, %s %.2f s\n",
                  RagdollBody::PART_NAMES[size_t(blow.part)], blow.impulse.x, blow.impulse.y, blow.impulse.z,
                  seed, lowest, stood_at < 0 ? "not standing after" : "standing after",
                  (stood_at < 0 ? 15 * TICKS : stood_at) / float(TICKS));
      EXPECT_GT(lowest, -0.05f) << RagdollBody::PART_NAMES[size_t(blow.part)] << " seed " << seed;
      EXPECT_GE(stood_at, 0) << RagdollBody::PART_NAMES[size_t(blow.part)] << " seed " << seed;
    }
  }
  // Backed up to the wall and struck toward it: no part goes into it (its near face is at
  // WALL_Z + 0.25).
  for (int part : {RagdollBody::R_HAND, RagdollBody::L_FOREARM}) {
    for (int seed = 1; seed <= SEEDS; ++seed) {
      Arena a(seed);
      ActiveRagdoll* b = a.spawn({-12, 0.02f, WALL_Z + 0.7f}, kPi);
      b->part(part)->apply_central_impulse({0, 0, -400});
      float deepest = 1e9f;
      for (int t = 0; t < 3 * TICKS; ++t) {
        a.scene.step();
        for (const RigidBody* p : b->parts()) deepest = std::min(deepest, p->global_position().z - WALL_Z);
      }
      std::printf(
          "[figures] blow %s into the wall, seed %d: nearest part centre %.3f m off the wall's middle\n",
          RagdollBody::PART_NAMES[size_t(part)], seed, deepest);
      EXPECT_GT(deepest, 0.25f) << RagdollBody::PART_NAMES[size_t(part)] << " seed " << seed;
    }
  }
}
